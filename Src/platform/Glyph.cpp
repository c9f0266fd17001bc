#include "platform/Glyph.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/Text.h"

namespace {
std::atomic<GlyphSystem*> g_installed{nullptr};

// Used when the description asks for height 0.
constexpr std::int32_t kDefaultCellHeight = 16;

// The first code point of a UTF-8 text; 0 when there is none.
char32_t firstCodePoint(const std::string& utf8) {
    if (utf8.empty()) return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0 || utf8.size() < static_cast<size_t>(extra) + 1) return 0;
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    return cp;
}

// The Unicode character of a cp932 code; 0 when it names none.
char32_t unicodeOfCp932(std::uint32_t code) {
    code = glyphCharacter(code);
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>((code >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(code & 0xFF));
    std::string utf8 = text::cp932ToUtf8(bytes);
    char32_t cp = firstCodePoint(utf8);
    // The converter writes '?' for what it cannot convert.
    if (cp == U'?' && code != '?') return 0;
    return cp;
}

// The IPA faces that stand for the Windows Japanese faces.
struct FaceAlias {
    const char* windowsName;
    const char* family;
};
constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};

std::string familyFor(const std::string& faceName) {
    for (const FaceAlias& alias : kFaceAliases)
        if (faceName == alias.windowsName) return alias.family;
    return faceName;
}

// GDI's 65 grey levels from FreeType's 256.
std::uint8_t grayLevel(unsigned char value) { return static_cast<std::uint8_t>((value * 64 + 127) / 255); }
}  // namespace

GlyphSystem& GlyphSystem::instance() {
    if (GlyphSystem* installed = g_installed.load()) return *installed;
    static FreeTypeGlyphSystem freeType;
    return freeType;
}

void GlyphSystem::setInstance(GlyphSystem* system) { g_installed = system; }

// ---------------------------------------------------------------------------
// FreeType backend

namespace {
struct MatchedFace {
    std::string file;
    int index = 0;
};
// What fontconfig's choice depends on: face name, character set, weight,
// italic.
using MatchKey = std::tuple<std::string, std::uint8_t, std::int32_t, bool>;

// A glyph as rendered at one size of a face, bold or not: its result (the
// bitmap's size, or GDI_ERROR), metrics and bitmap.
struct RenderedGlyph {
    std::uint32_t result = GDI_ERROR;
    GlyphMetrics metrics;
    std::vector<std::uint8_t> bitmap;
};
using RenderedKey = std::tuple<FT_Face, FT_F26Dot6, bool, std::uint32_t>;
// Glyphs kept at most; a cache that fills up starts again empty.
constexpr std::size_t kMostRenderedGlyphs = 4096;
}  // namespace

// Fonts are made whenever a text texture is (each text a screen writes, each
// letter picked in a name entry): fontconfig's choice for each description
// and each face file opened are kept for the system's life, so a font made
// again costs a size object, not a font match and a file parsed.
struct FreeTypeGlyphSystem::Library {
    // FreeType's library object is not thread-safe: every face made from it
    // and every call on those faces is made under this lock.
    std::mutex lock;
    FT_Library library = nullptr;
    // Our own fontconfig configuration, loaded on first use and freed with the
    // system (the library's default one is never freed).
    FcConfig* config = nullptr;
    // fontconfig's answers, an empty file for "no face".
    std::map<MatchKey, MatchedFace> matches;
    // The faces opened, by file and index; null for a file FreeType cannot
    // use. Fonts share them, each with a size of its own.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // Every text texture has a font of its own, and a glyph is asked for
    // its size when the text is laid out and for its bitmap when drawn:
    // glyphs are rendered once for all fonts of their face and size.
    std::map<RenderedKey, RenderedGlyph> rendered;
};

namespace {
class FreeTypeGlyphFont : public GlyphFont {
public:
    FreeTypeGlyphFont(std::mutex& lock, std::map<RenderedKey, RenderedGlyph>& rendered, FT_Face face, FT_Size size,
                      FT_F26Dot6 charSize, bool embolden, const TextMetric& metrics)
        : lock_(lock),
          rendered_(rendered),
          face_(face),
          size_(size),
          charSize_(charSize),
          embolden_(embolden),
          metrics_(metrics) {}
    ~FreeTypeGlyphFont() override {
        std::lock_guard<std::mutex> guard(lock_);
        FT_Done_Size(size_);
    }

    TextMetric textMetrics() const override { return metrics_; }
    std::string familyName() const override { return face_->family_name ? face_->family_name : ""; }

    std::uint32_t glyphOutline(std::uint32_t code, GlyphMetrics& metrics, std::uint8_t* buffer,
                               std::uint32_t bufferSize) override {
        std::lock_guard<std::mutex> guard(lock_);
        code = glyphCharacter(code);
        const RenderedKey key{face_, charSize_, embolden_, code};
        auto found = rendered_.find(key);
        if (found == rendered_.end()) {
            if (rendered_.size() >= kMostRenderedGlyphs) rendered_.clear();
            RenderedGlyph glyph;
            glyph.result = render(code, glyph);
            found = rendered_.emplace(key, std::move(glyph)).first;
        }
        const RenderedGlyph& glyph = found->second;
        if (glyph.result == GDI_ERROR) return GDI_ERROR;
        metrics = glyph.metrics;
        if (buffer == nullptr || glyph.result == 0) return glyph.result;
        if (bufferSize < glyph.result) return GDI_ERROR;
        std::memcpy(buffer, glyph.bitmap.data(), glyph.result);
        return glyph.result;
    }

private:
    // Renders the glyph: the bitmap's size, or GDI_ERROR.
    std::uint32_t render(std::uint32_t code, RenderedGlyph& glyph) {
        char32_t cp = unicodeOfCp932(code);
        // The face is shared: this font's size is made the face's own first.
        if (FT_Activate_Size(size_) != 0) return GDI_ERROR;
        FT_UInt index = cp ? FT_Get_Char_Index(face_, cp) : 0;
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP) != 0) return GDI_ERROR;
        FT_GlyphSlot slot = face_->glyph;
        FT_Pos advance = slot->advance.x;
        if (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // One pixel wider, as GDI's synthetic bold.
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
            advance += 64;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
        const FT_Bitmap& bitmap = slot->bitmap;
        GlyphMetrics& metrics = glyph.metrics;
        metrics = GlyphMetrics{};
        metrics.gmCellIncX = static_cast<std::int16_t>((advance + 32) >> 6);
        metrics.gmptGlyphOriginX = slot->bitmap_left;
        metrics.gmptGlyphOriginY = slot->bitmap_top;
        if (bitmap.width == 0 || bitmap.rows == 0) {
            // A blank glyph: GDI reports a 1 x 1 box and no bitmap.
            metrics.gmBlackBoxX = 1;
            metrics.gmBlackBoxY = 1;
            return 0;
        }
        metrics.gmBlackBoxX = bitmap.width;
        metrics.gmBlackBoxY = bitmap.rows;
        std::uint32_t stride = glyphBitmapStride(bitmap.width);
        const std::uint64_t bytes = static_cast<std::uint64_t>(stride) * bitmap.rows;
        if (bytes >= GDI_ERROR) return GDI_ERROR;
        const auto size = static_cast<std::uint32_t>(bytes);
        glyph.bitmap.assign(size, 0);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::uint8_t* target = glyph.bitmap.data() + std::size_t(row) * stride;
            for (unsigned column = 0; column < bitmap.width; ++column) target[column] = grayLevel(source[column]);
        }
        return size;
    }

    std::mutex& lock_;
    std::map<RenderedKey, RenderedGlyph>& rendered_;
    FT_Face face_;
    FT_Size size_;
    FT_F26Dot6 charSize_;
    bool embolden_;
    TextMetric metrics_;
};

// fontconfig's choice for the description; false when it has none.
bool matchFace(FcConfig* config, const FontDesc& desc, MatchedFace& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!desc.faceName.empty()) {
        const std::string family = familyFor(desc.faceName);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    if (desc.charSet == SHIFTJIS_CHARSET) {
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(desc.weight, 1, 1000)));
    if (desc.italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    if (found) {
        out.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    FcPatternDestroy(match);
    return found;
}
}  // namespace

FreeTypeGlyphSystem::FreeTypeGlyphSystem() : library_(std::make_unique<Library>()) {}

FreeTypeGlyphSystem::~FreeTypeGlyphSystem() {
    for (const auto& [file, face] : library_->faces)
        if (face) FT_Done_Face(face);
    if (library_->library) FT_Done_FreeType(library_->library);
    if (library_->config) FcConfigDestroy(library_->config);
}

std::unique_ptr<GlyphFont> FreeTypeGlyphSystem::createFont(const FontDesc& desc) {
    std::lock_guard<std::mutex> guard(library_->lock);
    if (!library_->config) library_->config = FcInitLoadConfigAndFonts();
    if (!library_->config) return nullptr;
    const MatchKey key{desc.faceName, desc.charSet, desc.weight, desc.italic != 0};
    auto match = library_->matches.find(key);
    if (match == library_->matches.end()) {
        MatchedFace matched;
        if (!matchFace(library_->config, desc, matched)) matched = MatchedFace{};
        match = library_->matches.emplace(key, std::move(matched)).first;
    }
    const MatchedFace& matched = match->second;
    if (matched.file.empty()) return nullptr;
    if (!library_->library && FT_Init_FreeType(&library_->library) != 0) {
        library_->library = nullptr;
        return nullptr;
    }
    auto opened = library_->faces.find({matched.file, matched.index});
    if (opened == library_->faces.end()) {
        FT_Face made = nullptr;
        if (FT_New_Face(library_->library, matched.file.c_str(), matched.index, &made) != 0) made = nullptr;
        if (made && !FT_IS_SCALABLE(made)) {
            FT_Done_Face(made);
            made = nullptr;
        }
        opened = library_->faces.emplace(std::make_pair(matched.file, matched.index), made).first;
    }
    FT_Face face = opened->second;
    if (!face) return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return nullptr;
    // Sizes the face from here on: made current for the size set below.
    if (FT_Activate_Size(size) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }

    // GDI measures a TrueType face by its Windows ascent and descent when the
    // font has them, else by the horizontal header.
    double ascentUnits = face->ascender;
    double descentUnits = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
    }
    double emUnits = face->units_per_EM;
    double cellUnits = ascentUnits + descentUnits;
    if (cellUnits <= 0 || emUnits <= 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    std::int32_t height = desc.height == 0 ? kDefaultCellHeight : desc.height;
    // Negated in floating point: the int's own negation of INT_MIN overflows.
    double pixelsPerUnit = height > 0 ? height / cellUnits : -static_cast<double>(height) / emUnits;
    double ppem = pixelsPerUnit * emUnits;
    const auto charSize = static_cast<FT_F26Dot6>(std::lround(ppem * 64.0));
    if (FT_Set_Char_Size(face, 0, charSize, 72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    // The face's own weight (fontconfig reports the weight asked for).
    bool faceIsBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        faceIsBold = faceIsBold || os2->usWeightClass >= 600;
    }
    bool embolden = desc.weight >= 600 && !faceIsBold;
    TextMetric metrics;
    metrics.tmAscent = static_cast<std::int32_t>(std::lround(ascentUnits * pixelsPerUnit));
    metrics.tmDescent = static_cast<std::int32_t>(std::lround(descentUnits * pixelsPerUnit));
    metrics.tmHeight = metrics.tmAscent + metrics.tmDescent;
    metrics.tmInternalLeading = std::max<std::int32_t>(0, metrics.tmHeight - static_cast<std::int32_t>(std::lround(ppem)));
    metrics.tmExternalLeading = 0;
    metrics.tmMaxCharWidth =
        static_cast<std::int32_t>(std::lround((face->max_advance_width) * pixelsPerUnit)) + (embolden ? 1 : 0);
    metrics.tmAveCharWidth = static_cast<std::int32_t>(std::lround(emUnits * pixelsPerUnit / 2.0));
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->xAvgCharWidth > 0) {
            metrics.tmAveCharWidth = static_cast<std::int32_t>(std::lround(os2->xAvgCharWidth * pixelsPerUnit));
        }
    }
    return std::make_unique<FreeTypeGlyphFont>(library_->lock, library_->rendered, face, size, charSize, embolden,
                                               metrics);
}

// ---------------------------------------------------------------------------
// Box backend

namespace {
class BoxGlyphFont : public GlyphFont {
public:
    explicit BoxGlyphFont(std::int32_t cellHeight) {
        metrics_.tmHeight = cellHeight;
        metrics_.tmAscent = static_cast<std::int32_t>(static_cast<std::int64_t>(cellHeight) * 3 / 4);
        metrics_.tmDescent = cellHeight - metrics_.tmAscent;
        metrics_.tmAveCharWidth = cellHeight / 2;
        metrics_.tmMaxCharWidth = cellHeight;
    }
    TextMetric textMetrics() const override { return metrics_; }

    std::uint32_t glyphOutline(std::uint32_t code, GlyphMetrics& metrics, std::uint8_t* buffer,
                               std::uint32_t bufferSize) override {
        metrics = GlyphMetrics{};
        code = glyphCharacter(code);
        std::int32_t advance = code > 0xFF ? metrics_.tmHeight : metrics_.tmHeight / 2;
        metrics.gmCellIncX = static_cast<std::int16_t>(advance);
        if (code == ' ' || advance < 3 || metrics_.tmHeight < 3) {
            metrics.gmBlackBoxX = 1;
            metrics.gmBlackBoxY = 1;
            return 0;
        }
        metrics.gmBlackBoxX = static_cast<std::uint32_t>(advance - 2);
        metrics.gmBlackBoxY = static_cast<std::uint32_t>(metrics_.tmHeight - 2);
        metrics.gmptGlyphOriginX = 1;
        metrics.gmptGlyphOriginY = metrics_.tmAscent - 1;
        std::uint32_t stride = glyphBitmapStride(metrics.gmBlackBoxX);
        const std::uint64_t bytes = static_cast<std::uint64_t>(stride) * metrics.gmBlackBoxY;
        if (bytes >= GDI_ERROR) return GDI_ERROR;
        const auto size = static_cast<std::uint32_t>(bytes);
        if (buffer == nullptr) return size;
        if (bufferSize < size) return GDI_ERROR;
        std::memset(buffer, 0, size);
        for (std::uint32_t row = 0; row < metrics.gmBlackBoxY; ++row) {
            std::memset(buffer + row * stride, 64, metrics.gmBlackBoxX);
        }
        return size;
    }

private:
    TextMetric metrics_;
};
}  // namespace

std::unique_ptr<GlyphFont> BoxGlyphSystem::createFont(const FontDesc& desc) {
    created.push_back(desc);
    // A character height (negative) is taken as the cell height; INT_MIN,
    // whose negation overflows, as the largest one.
    std::int32_t height = desc.height == 0   ? kDefaultCellHeight
                          : desc.height > 0  ? desc.height
                          : desc.height == INT32_MIN ? INT32_MAX
                                                     : -desc.height;
    return std::make_unique<BoxGlyphFont>(height);
}
