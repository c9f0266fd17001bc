// A script file given to a tool on its command line (not an archive entry),
// read through the tool's bounded reader and parsed as the loaders parse a
// script of the archive. The script tools share it so that a file they cannot
// use fails with the same line naming why: unreadable, holding no element,
// or not XML from an offset on.
#pragma once
#include <cstddef>
#include <string>

#include "script/BoostContentHandler.h"
#include "script/BoostXML.h"

// The content handler the loaders use, counting the elements it was given.
class ToolScriptHandler : public BoostContentHandler {
public:
    int startElement(const TagRecord& tag, const XmlAttributeMap& attributes) override;
    std::size_t elements() const { return elements_; }

private:
    std::size_t elements_ = 0;
};

struct ToolScriptParse {
    // Whether the file was read (it was then parsed).
    bool read = false;
    // Elements the file gave the handler.
    std::size_t elements = 0;
    XmlParseResult result;
    // "" when the whole file parsed and gave at least one element; else the
    // line naming the file and why not.
    std::string failure;
};

// The largest script a tool reads: the most text the archive delivers of one
// script, so nothing larger could be a script the engine loads.
std::size_t toolScriptBound();

// Reads `path` and parses it into `handler` (files parsed one after another
// into one handler make one document, as consecutive loads do).
ToolScriptParse parseToolScript(const std::string& path, ToolScriptHandler& handler);
