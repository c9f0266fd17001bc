/*
 * Turns the bytes of an X file (text or binary, raw or compressed) into one collapsed mesh in
 * XFileContent. readXFile checks the 16-byte header, inflates the body if needed, and hands it to
 * a Lexer. The Parser pulls tokens from the Lexer and walks frames and meshes, carrying each
 * frame's accumulated matrix down so that positions come out in world space. Each finished mesh is
 * joined into the shared output: its vertices are deduplicated, its polygons are fanned into
 * triangles, and its materials are appended. Any malformed input throws Invalid; readXFile catches
 * it, empties the output and reports the byte offset the lexer had reached.
 */
#include "platform/gfx/XFileReader.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gfx/D3DXMath.h"

namespace {
// Fixed length of the header that readXFile checks; the lexer starts reading this many bytes into
// the body.
constexpr std::size_t kHeaderSize = 16;
// The deepest nesting of data objects (frames and what they hold).
constexpr int kMaxObjectDepth = kXFileMaxFrameDepth + 8;

// Other covers tokens the parser skips inside object bodies but refuses at top level. Error means
// the lexer found bytes it cannot read.
enum class Tok { End, Name, String, Number, Guid, Open, Close, Separator, Template, Other, Error };

// text is a view into the body bytes and is valid only while that buffer lives, so anything kept
// is copied into a std::string.
struct Token {
    Token(Tok k = Tok::End, std::string_view t = {}, double n = 0.0) : kind(k), text(t), number(n) {}
    Tok kind;
    std::string_view text;  // names and strings
    double number;
};

// Tokens of the text or the binary form. Binary integer and float lists come
// out one number at a time: one list may hold several members and one member
// may span lists, so values are read as a stream.
class Lexer {
public:
    // doubles selects 8-byte rather than 4-byte floats in binary float lists; the text form
    // ignores it.
    Lexer(const std::uint8_t* bytes, std::size_t size, bool binary, bool doubles)
        : start_(bytes), p_(bytes), end_(bytes + size), binary_(binary), doubles_(doubles) {}

    Token next() { return binary_ ? nextBinary() : nextText(); }
    // The values still to come lie in the bytes after the cursor.
    std::size_t bytesLeft() const { return static_cast<std::size_t>(end_ - p_); }
    // How far the reading has come.
    std::size_t bytesRead() const { return static_cast<std::size_t>(p_ - start_); }

private:
    static bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    // A word stops at any of these bytes, so "1.0,2.0" gives two numbers and "a/b" gives a name,
    // an Other token and a name.
    static bool endsWord(std::uint8_t c) {
        return isSpace(c) || c == ',' || c == ';' || c == '{' || c == '}' || c == '<' || c == '"' || c == '#' ||
               c == '/';
    }

    Token nextText() {
        for (;;) {
            while (p_ < end_ && isSpace(*p_)) ++p_;
            if (p_ == end_) return {Tok::End};
            // A line comment starts with '#' or "//" and runs to the end of the line.
            if (*p_ == '#' || (*p_ == '/' && end_ - p_ > 1 && p_[1] == '/')) {
                while (p_ < end_ && *p_ != '\n') ++p_;
                continue;
            }
            break;
        }
        const std::uint8_t c = *p_;
        if (c == ',' || c == ';') {
            ++p_;
            return {Tok::Separator};
        }
        if (c == '{') {
            ++p_;
            return {Tok::Open};
        }
        if (c == '}') {
            ++p_;
            return {Tok::Close};
        }
        // Only the position of the closing '>' matters; the GUID text itself is dropped.
        if (c == '<') {
            const std::uint8_t* close = static_cast<const std::uint8_t*>(std::memchr(p_, '>', end_ - p_));
            if (!close) return {Tok::Error};
            p_ = close + 1;
            return {Tok::Guid};
        }
        if (c == '"') {
            // Taken byte for byte: no escapes, cp932 kept.
            const std::uint8_t* close = static_cast<const std::uint8_t*>(std::memchr(p_ + 1, '"', end_ - p_ - 1));
            if (!close) return {Tok::Error};
            Token t{Tok::String, std::string_view(reinterpret_cast<const char*>(p_ + 1), close - p_ - 1)};
            p_ = close + 1;
            return t;
        }
        // A lone '/' that does not start a comment becomes Other, so callers can skip it.
        if (c == '/') {
            ++p_;
            return {Tok::Other};
        }
        const std::uint8_t* start = p_;
        while (p_ < end_ && !endsWord(*p_)) ++p_;
        const std::string_view word(reinterpret_cast<const char*>(start), p_ - start);
        // "template" is the only keyword; every other word is a number or a name.
        if (word == "template") return {Tok::Template};
        const std::uint8_t first = start[0];
        if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
            // strtod over a bounded copy (the file is not NUL-terminated).
            char buffer[64];
            if (word.size() >= sizeof buffer) return {Tok::Error};
            std::memcpy(buffer, word.data(), word.size());
            buffer[word.size()] = '\0';
            char* stop = nullptr;
            const double value = std::strtod(buffer, &stop);
            // The whole word must parse as a number, so "1.5x" or a lone "-" gives Error rather
            // than a partial number.
            if (stop != buffer + word.size()) return {Tok::Error};
            return {Tok::Number, {}, value};
        }
        return {Tok::Name, word};
    }

    // True when n bytes remain. u16 and u32 do no bounds checks of their own, so every caller
    // checks take first.
    bool take(std::size_t n) const { return static_cast<std::size_t>(end_ - p_) >= n; }
    // Assembled byte by byte as little-endian, so the result does not depend on the host's byte
    // order or on alignment.
    std::uint32_t u16() {
        const std::uint32_t v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8;
        p_ += 2;
        return v;
    }
    std::uint32_t u32() {
        const std::uint32_t v = u16();
        return v | u16() << 16;
    }

    // Binary tokens start with a 16-bit code. Lists are handed out one value per call, using the
    // listLeft_ state left by the code that opened the list.
    Token nextBinary() {
        // No bounds check here: the count check made when the list opened guarantees that
        // listLeft_ values of listWidth_ bytes remain.
        if (listLeft_ != 0) {
            --listLeft_;
            if (listFloats_) {
                double value;
                if (doubles_) {
                    std::memcpy(&value, p_, 8);
                    p_ += 8;
                } else {
                    float f;
                    std::memcpy(&f, p_, 4);
                    p_ += 4;
                    value = f;
                }
                return {Tok::Number, {}, value};
            }
            return {Tok::Number, {}, static_cast<double>(u32())};
        }
        if (p_ == end_) return {Tok::End};
        if (!take(2)) return {Tok::Error};
        const std::uint32_t code = u16();
        switch (code) {
            case 1:
            case 2: {
                if (!take(4)) return {Tok::Error};
                const std::uint32_t length = u32();
                if (!take(length)) return {Tok::Error};
                // Codes 1 and 2 both carry a 32-bit length followed by that many bytes; only code
                // 2 has the 2-byte terminator after it.
                Token t{code == 1 ? Tok::Name : Tok::String,
                        std::string_view(reinterpret_cast<const char*>(p_), length)};
                p_ += length;
                if (code == 2) {
                    // The terminator token that ends a string member.
                    if (!take(2)) return {Tok::Error};
                    u16();
                }
                return t;
            }
            // A single integer value, returned as a Number just like list entries.
            case 3:
                if (!take(4)) return {Tok::Error};
                return {Tok::Number, {}, static_cast<double>(u32())};
            // The 16 bytes are skipped and only the Guid kind is reported.
            case 5:
                if (!take(16)) return {Tok::Error};
                p_ += 16;
                return {Tok::Guid};
            // Code 6 opens an integer list and code 7 a float list; the float width comes from the
            // header's float size.
            case 6:
            case 7: {
                if (!take(4)) return {Tok::Error};
                const std::uint32_t count = u32();
                listFloats_ = code == 7;
                listWidth_ = listFloats_ ? (doubles_ ? 8 : 4) : 4;
                // Bounds the count by what actually remains. For example, with 10 bytes left and
                // 4-byte values, at most 2 are accepted, so a huge count fails here instead of
                // reading past the end.
                if (count > (end_ - p_) / listWidth_) return {Tok::Error};
                listLeft_ = count;
                // An empty list reads as a separator.
                return listLeft_ == 0 ? Token{Tok::Separator} : nextBinary();
            }
            case 10: return {Tok::Open};
            case 11: return {Tok::Close};
            case 19:
            case 20: return {Tok::Separator};
            case 31: return {Tok::Template};
            default:
                // Codes in these ranges are passed through as Other; any other code is Error.
                if ((code >= 12 && code <= 18) || (code >= 40 && code <= 53)) return {Tok::Other};
                return {Tok::Error};
        }
    }

    // start_ exists only so that bytesRead can report how far reading has come.
    const std::uint8_t* start_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool binary_;
    bool doubles_;
    // listLeft_ holds the values still to hand out from the open binary list, listWidth_ their
    // size in bytes, and listFloats_ whether they are floats.
    std::uint32_t listLeft_ = 0;
    std::uint32_t listWidth_ = 4;
    bool listFloats_ = false;
};

// Thrown for any malformed content. It unwinds the whole parse to readXFile.
struct Invalid {};

// One mesh as read, before it joins the others.
struct MeshPart {
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::vector<std::uint32_t>> faces;
    // normalFaces has the same layout as faces but indexes normals. join uses it only to split
    // vertices, never for the normal values.
    std::vector<std::vector<std::uint32_t>> normalFaces;
    std::vector<std::array<float, 2>> uvs;
    // faceMaterials holds one entry per face, indexing materials; it may be shorter than faces.
    std::vector<std::uint32_t> faceMaterials;
    std::vector<XFileMaterial> materials;
    // Tells an absent material list apart from one naming no material.
    bool hasMaterialList = false;
};

// A recursive-descent reader over the lexer's tokens. Parsed data goes straight into out_ through
// join; namedMaterials_, frameDepth_ and sawMesh_ carry state across objects.
class Parser {
public:
    Parser(Lexer& lexer, XFileContent& out) : lex_(lexer), out_(out) {}

    bool sawMesh() const { return sawMesh_; }

    // Top-level loop: templates are skipped, named objects are dispatched, and top-level
    // references are read and ignored. An Other or Number token at this level is refused.
    void file() {
        for (;;) {
            Token t = lex_.next();
            switch (t.kind) {
                case Tok::End: return;
                case Tok::Template: skipTemplate(); break;
                case Tok::Name: object(t.text, identity(), 0, nullptr); break;
                case Tok::Separator:
                case Tok::Guid: break;
                case Tok::Open: reference(); break;
                default: throw Invalid{};
            }
        }
    }

private:
    static D3DXMATRIX identity() {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }

    // Throws Invalid unless the next token has the given kind.
    Token expect(Tok kind) {
        Token t = lex_.next();
        if (t.kind != kind) throw Invalid{};
        return t;
    }

    // A template declares a type and holds no data, so its body is skipped whole.
    void skipTemplate() {
        expect(Tok::Name);
        expect(Tok::Open);
        skipBody();
    }

    // Past the close brace that matches an open brace already read.
    void skipBody() {
        // Counts braces so that nested bodies are skipped as well; running out of input first is
        // Invalid.
        int depth = 1;
        while (depth > 0) {
            const Token t = lex_.next();
            if (t.kind == Tok::Open) ++depth;
            else if (t.kind == Tok::Close) --depth;
            else if (t.kind == Tok::End || t.kind == Tok::Error) throw Invalid{};
        }
    }

    // "{ Name [<guid>] }" after its open brace; the name.
    std::string_view reference() {
        Token t = lex_.next();
        std::string_view name;
        if (t.kind == Tok::Name) {
            name = t.text;
            t = lex_.next();
        }
        if (t.kind == Tok::Guid) t = lex_.next();
        if (t.kind != Tok::Close) throw Invalid{};
        return name;
    }

    // Skips separators. Both the text and binary forms may put any number of them between members.
    Token value() {
        for (;;) {
            Token t = lex_.next();
            if (t.kind == Tok::Separator) continue;
            return t;
        }
    }
    double number() {
        const Token t = value();
        if (t.kind != Tok::Number) throw Invalid{};
        return t.number;
    }
    float real() { return static_cast<float>(number()); }
    // A count, checked against the bytes left: every value takes one byte
    // at least.
    std::uint32_t count() {
        // For example, a vertex count of 1000000 with 200 bytes left is refused before reserve can
        // allocate for it.
        const std::uint32_t c = whole();
        if (c > lex_.bytesLeft()) throw Invalid{};
        return c;
    }
    std::uint32_t whole() {
        // Refuses negative values, values above the uint32 range, fractions and NaN (where every
        // comparison is false). For example, 3.5 casts to 3, and 3.0 != 3.5 throws.
        const double n = number();
        if (!(n >= 0.0 && n <= 4294967295.0) || n != static_cast<double>(static_cast<std::uint32_t>(n)))
            throw Invalid{};
        return static_cast<std::uint32_t>(n);
    }
    // For index values: i must satisfy 0 <= i < limit, so a limit of 0 refuses every index.
    std::uint32_t index(std::uint32_t limit) {
        const std::uint32_t i = whole();
        if (i >= limit) throw Invalid{};
        return i;
    }

    // After "Identifier": [name] [<guid>] "{".
    std::string_view header() {
        std::string_view name;
        Token t = lex_.next();
        if (t.kind == Tok::Name) {
            name = t.text;
            t = lex_.next();
        }
        if (t.kind == Tok::Guid) t = lex_.next();
        if (t.kind != Tok::Open) throw Invalid{};
        return name;
    }

    // The rest of an object's body: members left over, nested objects,
    // references. Each nested object and reference goes to `child`.
    template <typename Child, typename Ref>
    void children(Child&& child, Ref&& ref) {
        for (;;) {
            Token t = lex_.next();
            switch (t.kind) {
                // Numbers, strings, separators, GUIDs and Other tokens left in the body fall to
                // the default case and are ignored.
                case Tok::Close: return;
                case Tok::Name: child(t.text); break;
                case Tok::Open: ref(reference()); break;
                case Tok::End:
                case Tok::Error:
                case Tok::Template: throw Invalid{};
                default: break;
            }
        }
    }

    // world is the matrix of the enclosing frames. mesh is non-null only directly inside a Mesh,
    // which is what lets the mesh-only types below attach to it.
    void object(std::string_view type, const D3DXMATRIX& world, int depth, MeshPart* mesh) {
        // depth counts every level of nesting, which keeps the recursion bounded even without
        // frames.
        if (depth > kMaxObjectDepth) throw Invalid{};
        const std::string_view name = header();
        if (type == "Frame") {
            frame(world, depth);
        } else if (type == "Mesh") {
            meshObject(world, depth);
        } else if (type == "Material") {
            // Top-level materials are found by name; one inside a mesh but
            // outside its material list belongs to no face.
            XFileMaterial m = material(depth);
            if (!mesh && !name.empty()) namedMaterials_[std::string(name)] = m;
        } else if (mesh && type == "MeshNormals") {
            normals(*mesh);
        } else if (mesh && type == "MeshTextureCoords") {
            textureCoords(*mesh);
        } else if (mesh && type == "MeshMaterialList") {
            materialList(*mesh, depth);
        } else {
            skipBody();
        }
    }

    void frame(const D3DXMATRIX& parent, int depth) {
        // Frames get a tighter bound of their own. The counter is not restored on a throw, but a
        // throw ends the parse anyway.
        if (++frameDepth_ > kXFileMaxFrameDepth) throw Invalid{};
        // A point of a nested mesh is p · M_inner · … · M_outer.
        D3DXMATRIX world = parent;
        // Members are handled in order, so an object that comes before the FrameTransformMatrix in
        // the body gets the parent's matrix only.
        children(
            [&](std::string_view type) {
                if (type == "FrameTransformMatrix") {
                    // Exporters name it ("FrameTransformMatrix relative {").
                    header();
                    D3DXMATRIX local;
                    for (int i = 0; i < 16; ++i) local.m[i / 4][i % 4] = real();
                    skipRest();
                    // world = local · parent, always built from parent, so a second matrix in the
                    // same frame replaces the first instead of stacking on it.
                    D3DXMatrixMultiply(&world, &local, &parent);
                } else {
                    object(type, world, depth + 1, nullptr);
                }
            },
            [](std::string_view) {});
        --frameDepth_;
    }

    // Members nobody reads, to the object's close brace.
    void skipRest() {
        for (;;) {
            const Token t = lex_.next();
            if (t.kind == Tok::Close) return;
            if (t.kind == Tok::Open) skipBody();
            else if (t.kind == Tok::End || t.kind == Tok::Error) throw Invalid{};
        }
    }

    // Reads the vertex positions and the face list first, then the nested objects. join runs only
    // after all of them, so normals, UVs and materials seen anywhere in the body are included.
    void meshObject(const D3DXMATRIX& world, int depth) {
        MeshPart mesh;
        const std::uint32_t vertexCount = count();
        mesh.positions.reserve(vertexCount);
        for (std::uint32_t i = 0; i < vertexCount; ++i) {
            D3DXVECTOR3 p;
            p.x = real();
            p.y = real();
            p.z = real();
            D3DXVECTOR3 placed;
            // Positions are moved to world space here; TransformCoord also divides by the
            // resulting w.
            D3DXVec3TransformCoord(&placed, &p, &world);
            mesh.positions.push_back(placed);
        }
        mesh.faces = faceList(vertexCount);
        // A Mesh nested inside this one is read and joined on its own, ahead of this one.
        children([&](std::string_view type) { object(type, world, depth + 1, &mesh); },
                 [](std::string_view) {});
        sawMesh_ = true;
        join(mesh);
    }

    std::vector<std::vector<std::uint32_t>> faceList(std::uint32_t vertexCount) {
        const std::uint32_t faceCount = count();
        std::vector<std::vector<std::uint32_t>> faces;
        faces.reserve(faceCount);
        for (std::uint32_t f = 0; f < faceCount; ++f) {
            const std::uint32_t corners = count();
            // Faces with fewer than 3 corners are refused; each corner must index one of the
            // vertexCount positions.
            if (corners < 3) throw Invalid{};
            std::vector<std::uint32_t> face;
            face.reserve(corners);
            for (std::uint32_t c = 0; c < corners; ++c) face.push_back(index(vertexCount));
            faces.push_back(std::move(face));
        }
        return faces;
    }

    void normals(MeshPart& mesh) {
        const std::uint32_t n = count();
        // The normal vectors are read only to move past them. The 64-bit loop bound keeps 3·n from
        // overflowing.
        for (std::uint64_t i = 0; i < 3 * std::uint64_t(n); ++i) number();
        mesh.normalFaces = faceList(n);
        skipRest();
    }

    // UVs belong to positions by index; join uses only those entries whose index is in range.
    void textureCoords(MeshPart& mesh) {
        const std::uint32_t n = count();
        mesh.uvs.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const float u = real();
            mesh.uvs.push_back({u, real()});
        }
        skipRest();
    }

    // Two counts come first, then the face indexes, each of which must be below materialCount.
    void materialList(MeshPart& mesh, int depth) {
        const std::uint32_t materialCount = count();
        const std::uint32_t faceIndexCount = count();
        std::vector<std::uint32_t> faceMaterials;
        faceMaterials.reserve(faceIndexCount);
        for (std::uint32_t i = 0; i < faceIndexCount; ++i) faceMaterials.push_back(index(materialCount));
        // Only materials and references count here; anything else (another
        // list among them) is skipped, so nothing overrides this list's face
        // indexes behind its back.
        std::vector<XFileMaterial> materials;
        children(
            [&](std::string_view type) {
                if (type == "Material") {
                    // The check object() would make is repeated here, because header() is called
                    // directly.
                    if (depth + 1 > kMaxObjectDepth) throw Invalid{};
                    header();
                    materials.push_back(material(depth + 1));
                } else {
                    // With mesh null, any MeshMaterialList found here is skipped and cannot
                    // replace this list.
                    object(type, identity(), depth + 1, nullptr);
                }
            },
            [&](std::string_view name) {
                // A reference to a name that no top-level Material defined gives a default
                // material.
                auto found = namedMaterials_.find(std::string(name));
                materials.push_back(found != namedMaterials_.end() ? found->second : XFileMaterial{});
            });
        // As many materials as the list names: missing ones white, extra
        // ones unused. A later list replaces an earlier one whole.
        materials.resize(materialCount);
        mesh.hasMaterialList = true;
        mesh.faceMaterials = std::move(faceMaterials);
        mesh.materials = std::move(materials);
    }

    // The colour members are read in order: diffuse, power, specular, emissive. Their element
    // counts come from XFileMaterial's arrays.
    XFileMaterial material(int depth) {
        XFileMaterial m;
        for (float& c : m.diffuse) c = real();
        m.power = real();
        for (float& c : m.specular) c = real();
        for (float& c : m.emissive) c = real();
        children(
            [&](std::string_view type) {
                // Both spellings are accepted. The first non-separator value must be a string, and
                // it becomes the texture name.
                if (type == "TextureFilename" || type == "TextureFileName") {
                    header();
                    const Token t = value();
                    if (t.kind != Tok::String) throw Invalid{};
                    m.textureName = std::string(t.text);
                    skipRest();
                } else {
                    object(type, identity(), depth + 1, nullptr);
                }
            },
            [](std::string_view) {});
        return m;
    }

    // The mesh joins the collapsed one.
    void join(const MeshPart& mesh) {
        // Attribute numbers are offset by the materials already in the output. For example, after
        // an earlier mesh added 2 materials, face material 1 here becomes attribute 3.
        const auto attributeBase = static_cast<std::uint32_t>(out_.materials.size());
        // A list naming no material stands for none: the faces would
        // otherwise take the next mesh's first material.
        if (mesh.hasMaterialList && !mesh.materials.empty()) {
            out_.materials.insert(out_.materials.end(), mesh.materials.begin(), mesh.materials.end());
        } else {
            out_.materials.push_back(XFileMaterial{});
        }
        // Normal indices count only where they describe the same faces.
        bool useNormals = mesh.normalFaces.size() == mesh.faces.size();
        // Any face whose corner count differs from its normal face's turns normals off for the
        // whole mesh.
        for (std::size_t f = 0; useNormals && f < mesh.faces.size(); ++f)
            useNormals = mesh.normalFaces[f].size() == mesh.faces[f].size();
        // Per mesh, so vertices are never shared between meshes.
        std::unordered_map<std::uint64_t, std::uint32_t> vertexOf;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const std::vector<std::uint32_t>& face = mesh.faces[f];
            std::uint32_t attribute = 0;
            if (!mesh.faceMaterials.empty())
                attribute = mesh.faceMaterials[std::min(f, mesh.faceMaterials.size() - 1)];
            std::vector<std::uint32_t> corners;
            corners.reserve(face.size());
            for (std::size_t c = 0; c < face.size(); ++c) {
                const std::uint32_t position = face[c];
                const std::uint32_t normal = useNormals ? mesh.normalFaces[f][c] : 0;
                // A corner becomes a new vertex once per (position, normal index) pair. For
                // example, position 5 used with normals 2 and 7 yields two vertices; without
                // normals each position yields one.
                const std::uint64_t key = std::uint64_t(position) << 32 | normal;
                auto [it, inserted] = vertexOf.try_emplace(key, static_cast<std::uint32_t>(out_.vertices.size()));
                if (inserted) {
                    XFileVertex v;
                    v.x = mesh.positions[position].x;
                    v.y = mesh.positions[position].y;
                    v.z = mesh.positions[position].z;
                    // When there are fewer UVs than positions, u and v stay at XFileVertex's own
                    // initial values.
                    if (position < mesh.uvs.size()) {
                        v.u = mesh.uvs[position][0];
                        v.v = mesh.uvs[position][1];
                    }
                    out_.vertices.push_back(v);
                    // More than 65535 output vertices refuses the whole file.
                    if (out_.vertices.size() > 65535) throw Invalid{};
                }
                corners.push_back(it->second);
            }
            // Fanned: (v0, vi, vi+1).
            for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
                // For example, a quad (a,b,c,d) gives (a,b,c) and (a,c,d); each triangle adds one
                // attribute.
                out_.indices.push_back(corners[0]);
                out_.indices.push_back(corners[i]);
                out_.indices.push_back(corners[i + 1]);
                out_.attributes.push_back(attributeBase + attribute);
            }
        }
    }

    Lexer& lex_;
    XFileContent& out_;
    // Keyed by copied names, since token text views die with the body buffer; a later material
    // with the same name replaces the earlier.
    std::map<std::string, XFileMaterial> namedMaterials_;
    int frameDepth_ = 0;
    bool sawMesh_ = false;
};
}  // namespace

namespace {
// Records the reason and offset when the caller asked for them; every refusal here returns
// D3DXERR_INVALIDDATA.
HRESULT refuse(XFileProblem* problem, std::string reason, std::size_t offset) {
    if (problem) *problem = {std::move(reason), offset};
    return D3DXERR_INVALIDDATA;
}
}  // namespace

// out is emptied first and again on each failure after parsing starts, so a failed load never
// leaves a partial mesh behind.
HRESULT readXFile(const std::uint8_t* bytes, std::size_t size, XFileContent& out, XFileProblem* problem) {
    out = XFileContent{};
    if (!bytes || size < kHeaderSize) return refuse(problem, "shorter than the header", 0);
    const std::string_view header(reinterpret_cast<const char*>(bytes), kHeaderSize);
    // The header is laid out as magic, version, format and float size, four bytes each at offsets
    // 0, 4, 8 and 12.
    if (header.substr(0, 4) != "xof " || (header.substr(4, 4) != "0302" && header.substr(4, 4) != "0303"))
        return refuse(problem, "not an X file header", 0);
    const std::string_view format = header.substr(8, 4);
    const std::string_view floatSize = header.substr(12, 4);
    if (floatSize != "0032" && floatSize != "0064") return refuse(problem, "float size", 12);
    // Contents too large to hold fail the load like any other refusal.
    try {
        bool binary;
        std::vector<std::uint8_t> inflated;
        const std::uint8_t* body = bytes;
        std::size_t bodySize = size;
        if (format == "txt " || format == "bin ") {
            binary = format == "bin ";
        } else if (format == "tzip" || format == "bzip") {
            binary = format == "bzip";
            std::size_t failedAt = 0;
            // The inflated buffer is read with the same kHeaderSize skip as a raw body.
            if (!inflateMszip(bytes, size, inflated, &failedAt)) {
                return refuse(problem, "compressed body (at most " + std::to_string(kMaxInflatedXFileBytes) +
                                           " bytes inflated)", failedAt);
            }
            body = inflated.data();
            bodySize = inflated.size();
        } else {
            return refuse(problem, "format", 8);
        }
        // In both cases the lexer starts right after the header of body, whether that is the raw
        // bytes or the inflated ones.
        Lexer lexer(body + kHeaderSize, bodySize - kHeaderSize, binary, floatSize == "0064");
        Parser parser(lexer, out);
        try {
            parser.file();
        } catch (const Invalid&) {
            out = XFileContent{};
            // The offset is counted in whichever body was being read, so for a compressed file it
            // lies in the inflated bytes.
            return refuse(problem, body == bytes ? "contents" : "inflated contents", kHeaderSize + lexer.bytesRead());
        }
        // A file that parses but holds no Mesh object gets its own error code, with the file size
        // given as the offset.
        if (!parser.sawMesh()) {
            if (problem) *problem = {"no mesh", size};
            return D3DXERR_LOADEDMESHASNODATA;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        out = XFileContent{};
        if (problem) *problem = {"out of memory", 0};
        return E_OUTOFMEMORY;
    }
}
