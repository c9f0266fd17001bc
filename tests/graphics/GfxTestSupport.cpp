/*
 * Compares output text with golden files, or rewrites them on request, and builds the adapter
 * surveys that the survey tests use. typicalAdapter starts from AdapterSurvey::standard, and the
 * other two builders start from a typicalAdapter copy, so a change to it reaches both.
 */
#include "GfxTestSupport.h"

#include <cstdlib>
#include <fstream>

void expectGolden(const std::string& name, const std::string& text) {
    const std::string path = std::string(VORLY_FIXTURES) + "/graphics/" + name;
    // Setting the variable to any value rewrites the file and skips the comparison, so such a run
    // passes whatever the text is.
    if (std::getenv("VORLY_UPDATE_GOLDENS")) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return;
    }
    // A missing file ends the check before any read.
    ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden " << path;
    EXPECT_EQ(text, readWholeFile(path)) << "golden " << name;
}

AdapterSurvey typicalAdapter() {
    AdapterSurvey s = AdapterSurvey::standard();
    s.identifier.Description = "Typical Board 9600";
    s.identifier.Driver = "typical.dll";
    s.identifier.DeviceName = "\\\\.\\DISPLAY1";
    // The driver version packs one 32-bit value into the high half and another into the low half.
    s.identifier.DriverVersion = (std::int64_t{0x0006000E} << 32) | 0x000A0C4E;
    s.identifier.DeviceId = 0x4150;
    s.identifier.Revision = 2;
    s.modes = {
        {640, 480, 60, D3DFMT_X8R8G8B8},  {640, 480, 75, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8},
        {1024, 700, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5},
    };
    s.deviceTypes = {{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
                     {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
                     {D3DFMT_R5G6B5, D3DFMT_R5G6B5}};
    s.depthFormats = {D3DFMT_D16, D3DFMT_D24S8};
    return s;
}

AdapterSurvey adapterWithout60Hz() {
    AdapterSurvey s = typicalAdapter();
    // Only the refresh rates change; sizes, formats and depth formats stay those of the typical
    // board.
    for (D3DDISPLAYMODE& mode : s.modes) mode.RefreshRate = 75;
    return s;
}

AdapterSurvey minimalAdapter() {
    AdapterSurvey s = typicalAdapter();
    // The R5G6B5 mode serves the texture-format questions, which name it as
    // the adapter format; no pair of this adapter uses it.
    s.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
    // Replacing the lists drops the 75 Hz, 800 x 600 and 1024 x 700 modes, the A8R8G8B8 and R5G6B5
    // pairs and D24S8.
    s.deviceTypes = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}};
    s.depthFormats = {D3DFMT_D16};
    return s;
}
