/*
 * Keeps one sink in an atomic, so any thread may set or call it.
 */
#include "platform/Notice.h"

#include <atomic>

namespace {
std::atomic<NoticeSink> noticeSink{nullptr};
}  // namespace

void setPlatformNoticeSink(NoticeSink sink) { noticeSink.store(sink); }

void platformNotice(std::string_view text) {
    if (NoticeSink sink = noticeSink.load()) sink(text);
}
