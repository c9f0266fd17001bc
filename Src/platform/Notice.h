// Where the platform layer says what went wrong when its caller cannot be
// told (a file refused, a worker ended by an exception). The debug log sets
// itself here before any file is opened; nothing is said while none is set.
#pragma once
#include <string_view>

using NoticeSink = void (*)(std::string_view text);
void setPlatformNoticeSink(NoticeSink sink);

// One line to the sink, when one is set.
void platformNotice(std::string_view text);
