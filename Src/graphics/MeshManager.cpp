/*
 * Loads meshes from the archive's mesh folder, applies script-wide setters to every mesh, and
 * steps each mesh family per frame. loadMesh copies a mesh already cached under the same interned
 * name; otherwise it loads the archive bytes and logs the file and its fault on failure. The three
 * step methods share one template and differ only in which meshes they select.
 */
#include "graphics/MeshManager.h"

#include <string>

#include "platform/Text.h"
#include "platform/gfx/XFileReader.h"
#include "services/ArchiveManager.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"

MeshManager* g_meshManager = nullptr;

namespace {
constexpr std::string_view kFolder = "mesh";

// After the mesh's own failure line: the archive entry the load refused and
// why (what is wrong in it as an X file, else the failing step's code), so
// the log names the file and its fault, not only a source line.
void logUnloadable(std::string_view fileName, const ArchiveBytes& bytes, HRESULT hr) {
    // The reason starts as the failing code's name and is replaced by the X-file reader's reason
    // plus " at offset N" when re-reading reports one. Folder and file names are converted from
    // CP932 to UTF-8.
    XFileContent content;
    XFileProblem problem;
    std::string reason = hresultName(hr);
    if (FAILED(readXFile(bytes.data(), bytes.size(), content, &problem)) && !problem.reason.empty())
        reason = problem.reason + " at offset " + std::to_string(problem.offset);
    logLine(text::cp932ToUtf8(archive_index::dataPath(kFolder)) + " の " + text::cp932ToUtf8(fileName) +
            " を読み込めません（" + reason + "）");
}
}  // namespace


MeshManager::Pointer MeshManager::loadMesh(std::string_view fileName) {
    const NameHandle name = internName(fileName);
    // A fresh mesh made under the same name receives copyTo from the cached one instead of reading
    // the archive again.
    if (Pointer existing = findCachedByHandle(name)) {
        Pointer made = createNamed(name);
        existing->copyTo(*made);
        return made;
    }
    ArchiveBytes bytes;
    ArchiveManager* const archive = g_archiveManager;
    // Without an archive manager, the bytes stay empty, the load is still tried, and no file line
    // is logged.
    if (archive) bytes = archive->readEntry(kFolder, fileName);
    Pointer made = createNamed(name);
    const HRESULT hr = made->loadFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (FAILED(hr) && archive) logUnloadable(fileName, bytes, hr);
    return made;
}

void MeshManager::setMeshVelocity(float x, float y, float z) {
    for (auto& [id, mesh] : resources_)
        if (mesh) mesh->setVelocity(x, y, z);
}

void MeshManager::setMeshAccel(float x, float y, float z) {
    for (auto& [id, mesh] : resources_)
        if (mesh) mesh->setAcceleration(x, y, z);
}

void MeshManager::setMeshTexture(NameHandle label, const std::shared_ptr<Texture>& texture, std::int32_t index) {
    for (auto& [id, mesh] : resources_)
        if (mesh && mesh->getFileName() == label) mesh->setTexture(texture, index);
}

template <typename Select>
void MeshManager::step(Select select) {
    for (auto& [id, mesh] : resources_) {
        if (!mesh || !select(*mesh)) continue;
        // A negative stepBatched stops the remaining meshes for this frame, but update and the
        // remove queue still run.
        if (mesh->stepBatched() < 0) break;
    }
    update();
    flushRemoveQueue();
}

void MeshManager::stepPlain() {
    // A mesh with both flag and paramC non-zero is selected by none of the three steps.
    step([](const Mesh& m) { return m.getFlag() == 0 && m.getParamC() == 0; });
}

void MeshManager::stepShadow() {
    step([](const Mesh& m) { return m.getParamC() != 0 && m.getFlag() == 0; });
}

void MeshManager::stepEffect() {
    step([](const Mesh& m) { return m.getFlag() != 0 && m.getParamC() == 0; });
}
