// The start-up configuration dialog: its template's layout, the mapping
// between the configuration record and its boxes, the control rules (keys and
// mouse), the canvas, start-up on the test backend, and the SDL2 backend under
// the offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "network/NetworkManager.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/DialogCanvas.h"
#include "platform/Glyph.h"
#include "platform/Window.h"
#include "platform/gfx/RecordingDevice.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "shell/ConfigDialog.h"
#include "shell/ReleaseAll.h"
#include "shell/WinMain.h"
#include "support/PollUntil.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/ScriptedNet.h"
#include "support/TestDialogBackend.h"
#include "support/TestSupport.h"

namespace {
// A record with every field the dialog touches set away from what OK writes.
void fillRecord(SystemInfo& info) {
    // Width, height, vsync and scroll differ from the 640, 480, 1 and 1 that OK writes with
    // nothing ticked. The other six equal what OK writes with nothing ticked, so only a ticked box
    // changes them.
    info.setWidth(800);
    info.setHeight(600);
    info.setWideCompress(0);
    info.setBpp(32);
    info.setVsync(0);
    info.setWindowed(1);
    info.setScroll(0);
    info.setForce60fps(0);
    info.setDrawBg(1);
    info.setOnline(1);
}

// The defaulted == lets one EXPECT_EQ compare ten fields at once, and a failure prints the whole
// record.
struct RecordFields {
    std::uint32_t width, height, wide, bpp, vsync, windowed, scroll, force60, drawBg, online;
    bool operator==(const RecordFields&) const = default;
};
// The braced list must follow the member order of RecordFields, because aggregate initialisation
// assigns by position.
RecordFields fieldsOf(const SystemInfo& info) {
    return {info.getWidth(),    info.getHeight(),   info.isWideCompress(), info.getBpp(),  info.getVsync(),
            info.isWindowed(),  info.getScroll(),   info.getForce60fps(),  info.getDrawBg(), info.getOnline()};
}

// Records every WM_COMMAND with the state of its box at that moment, and
// ends on OK and Cancel.
struct Recorder {
    // This vector is shared by every Dialog that uses this procedure, so each test clears it
    // before the inputs it checks.
    static inline std::vector<std::pair<int, int>> commands;
    // Returning 0 for every other message leaves it to the dialog's own handling. Returning 1
    // marks the command as handled.
    static std::intptr_t procedure(Dialog& dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
        if (message != WM_COMMAND) return 0;
        // WM_COMMAND carries the control id in the low word of wParam. The mask drops the high
        // word.
        int id = static_cast<int>(wParam & 0xFFFF);
        // The box's state is read after the dialog has toggled it, so a click that ticks a box
        // records 1 (see the check at the end of the controls test).
        commands.emplace_back(id, dialog.isButtonChecked(id));
        // Only OK and Cancel end the dialog. Box commands are recorded and the dialog stays open.
        if (id == IDOK || id == IDCANCEL) dialog.end(id);
        return 1;
    }
};

// The result is empty when no item is ticked. Using a set makes the comparison ignore template
// order.
std::set<int> tickedIds(const Dialog& dialog) {
    std::set<int> ids;
    for (const Dialog::Item& item : dialog.items())
        if (item.checked) ids.insert(item.control.id);
    return ids;
}

// Rows are packed at three bytes a pixel. For (254, 21) in a 341-wide image the offset is (21*341
// + 254)*3 = 22245. The size_t cast keeps y*width from being computed in int.
Rgb pixelAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Every font request fails, so a DialogCanvas built while this is installed reports hasFont()
// false.
class NoFaceGlyphSystem : public GlyphSystem {
public:
    std::unique_ptr<GlyphFont> createFont(const FontDesc&) override { return nullptr; }
};
}  // namespace

TEST(ConfigDialogLayout, TemplateInPixelsWithFixedBaseUnits) {
    // MulDiv's rounding: halves away from zero, both signs.
    EXPECT_EQ(mulDiv(227, 6, 4), 341);
    EXPECT_EQ(mulDiv(-227, 6, 4), -341);
    // 5/2 = 2.5 becomes 3, and 227*6/4 = 340.5 becomes 341, so exact halves move away from zero.
    EXPECT_EQ(mulDiv(5, 1, 2), 3);
    EXPECT_EQ(mulDiv(-5, 1, 2), -3);
    // A zero divisor yields -1 rather than a division fault.
    EXPECT_EQ(mulDiv(1, 1, 0), -1);

    Dialog dialog(configDialogTemplate(), nullptr);
    // The value 341 equals mulDiv(227, 6, 4), the first rounding case above.
    EXPECT_EQ(dialog.clientWidth(), 341);
    EXPECT_EQ(dialog.clientHeight(), 330);
    EXPECT_EQ(dialog.caption(), "Sorvanthe");
    struct Expected {
        int id;
        int x, y, width, height;
    };
    const Expected expected[] = {
        {IDOK, 254, 21, 75, 21},
        {IDCANCEL, 254, 59, 75, 21},
        {kConfigBoxNoDialog, 17, 296, 177, 15},
        {kConfigBoxOffline, 17, 261, 207, 26},
    };
    // ASSERT_NE stops the test before a missing id would be dereferenced. The streamed id names
    // the failing row.
    for (const Expected& e : expected) {
        const Dialog::Item* item = dialog.itemById(e.id);
        ASSERT_NE(item, nullptr) << e.id;
        EXPECT_EQ(item->rect.x, e.x) << e.id;
        EXPECT_EQ(item->rect.y, e.y) << e.id;
        EXPECT_EQ(item->rect.width, e.width) << e.id;
        EXPECT_EQ(item->rect.height, e.height) << e.id;
    }
    // Template order, ids and texts.
    std::vector<int> ids;
    for (const DialogControl& control : configDialogTemplate().controls) ids.push_back(control.id);
    // There are twelve controls. The two -1 entries have no id, so itemById cannot reach them, and
    // the one at index 6 is read straight from the template below.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 1011, 1016, 1025, 1026, -1, 1029, -1, 1028, 1030, 1012}));
    EXPECT_EQ(dialog.itemById(kConfigStatusText)->text, "Online Status");
    EXPECT_EQ(dialog.itemById(kConfigBoxNoDialog)->text, "次回以降このダイアログを開かない");
    EXPECT_EQ(configDialogTemplate().controls[6].text, "非推奨オプション");
    EXPECT_EQ(configDialogTemplate().faceName, "ＭＳ Ｐゴシック");
}

TEST(ConfigDialogMapping, InitFromTheRecordByExactComparisons) {
    struct Case {
        const char* what;
        std::uint32_t online, wide, bpp, windowed, force60, drawBg;
        bool connected;
        ConfigDialogBoxes boxes;
        const char* status;
    };
    // Each row moves one field away from the defaults. bpp 24 does not tick the 16-bit box, and
    // force60fps 2 and wide 2 tick nothing, so those boxes tick only on an exact value. windowed 2
    // ticks full screen and online 2 leaves offline unticked, so those boxes tick only when the
    // field is not exactly 1. drawBg 2 still draws. The seventh box is never set from the record,
    // and the status line follows only the connected flag.
    const Case cases[] = {
        {"defaults, offline", 1, 0, 32, 1, 0, 1, false, {}, "オフライン状態です"},
        {"connected", 1, 0, 32, 1, 0, 1, true, {}, "オンライン状態です"},
        {"every box ticked", 0, 1, 16, 0, 1, 0, false, {true, true, true, true, true, true, false}, "オフライン状態です"},
        {"windowed 2 is full screen", 1, 0, 32, 2, 0, 1, false, {.fullScreen = true}, "オフライン状態です"},
        {"bpp 24 is not 16-bit", 1, 0, 24, 1, 0, 1, false, {}, "オフライン状態です"},
        {"force60fps 2 is not ticked", 1, 0, 32, 1, 2, 1, false, {}, "オフライン状態です"},
        {"wide 2 is not ticked, drawBg 2 draws", 1, 2, 32, 1, 0, 2, false, {}, "オフライン状態です"},
        {"online 2 is online", 2, 0, 32, 1, 0, 1, false, {}, "オフライン状態です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemInfo info;
        info.setOnline(c.online);
        info.setWideCompress(c.wide);
        info.setBpp(c.bpp);
        info.setWindowed(c.windowed);
        info.setForce60fps(c.force60);
        info.setDrawBg(c.drawBg);
        // The status text depends only on the connected argument. Every row with connected false
        // gets the same line.
        ConfigDialogInit init = initConfigDialog(info, c.connected);
        EXPECT_EQ(init.boxes, c.boxes);
        EXPECT_EQ(init.statusText, c.status);
    }
}

TEST(ConfigDialogMapping, OkWritesTheBoxesAndAlwaysTheScreenMode) {
    struct Case {
        const char* what;
        ConfigDialogBoxes boxes;
        RecordFields fields;
        bool flagFile;
    };
    // Width 640, height 480, vsync 1 and scroll 1 are written whatever is ticked. Each ticked box
    // writes its own value: wide 1, bpp 16, windowed 0, force60fps 1, drawBg 0 and online 0. The
    // no-dialog box is the only one that creates the flag file.
    const Case cases[] = {
        {"nothing ticked", {}, {640, 480, 0, 32, 1, 1, 1, 0, 1, 1}, false},
        {"everything ticked", {true, true, true, true, true, true, true}, {640, 480, 1, 16, 1, 0, 1, 1, 0, 0}, true},
        {"full screen, offline", {.offline = true, .fullScreen = true}, {640, 480, 0, 32, 1, 0, 1, 0, 1, 0}, false},
        {"don't show again only", {.noDialog = true}, {640, 480, 0, 32, 1, 1, 1, 0, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedTest log;
        SystemInfo info;
        fillRecord(info);
        applyConfigDialogOk(c.boxes, info);
        EXPECT_EQ(fieldsOf(info), c.fields);
        // The flag file is looked for in the log's root folder, where OK creates it.
        EXPECT_EQ(log.root().exists("nodialog.txt"), c.flagFile);
    }

    // A folder where the flag file cannot be made: one line, the rest applied.
    LoggedTest log;
    // A directory with the flag file's name makes creating the file fail.
    std::filesystem::create_directory(log.root().path() / "nodialog.txt");
    SystemInfo info;
    fillRecord(info);
    applyConfigDialogOk({.noDialog = true}, info);
    EXPECT_TRUE(log.logContains("nodialog.txt を作成できませんでした"));
    // The flag file's failure does not stop the other fields from being written.
    EXPECT_EQ(info.getWidth(), 640u);
    EXPECT_EQ(info.getOnline(), 1u);
}

TEST(ConfigDialogControls, KeysAndMouseActOnTheControls) {
    using In = DialogInput;
    struct Case {
        const char* what;
        std::vector<In> inputs;
        std::set<int> ticked;
        int result;  // 0: still open
    };
    // Tab order runs OK, Cancel, then 1011. There are nine stops in all, and Shift+Tab with no
    // focus lands on the last one, 1012. A click needs press and release on the same control.
    // Dragging off and back onto a held button still presses it on release. Static text and group
    // boxes take neither clicks nor focus, and an ended dialog ignores later input.
    const Case cases[] = {
        {"Tab reaches OK first, Space presses it",
         {In::keyPress(DialogKey::Tab), In::keyPress(DialogKey::Space)}, {}, 1},
        {"Enter on a focused Cancel", {In::keyPress(DialogKey::Tab), In::keyPress(DialogKey::Tab),
                                        In::keyPress(DialogKey::Return)}, {}, 2},
        {"Space ticks the focused box, Enter is OK",
         {In::keyPress(DialogKey::Tab), In::keyPress(DialogKey::Tab), In::keyPress(DialogKey::Tab),
          In::keyPress(DialogKey::Space), In::keyPress(DialogKey::Return)}, {1011}, 1},
        {"Space twice unticks", {In::keyPress(DialogKey::Tab, true), In::keyPress(DialogKey::Space),
                                  In::keyPress(DialogKey::Space)}, {}, 0},
        {"Shift+Tab from the dialog is the last tab stop, then Esc",
         {In::keyPress(DialogKey::Tab, true), In::keyPress(DialogKey::Space), In::keyPress(DialogKey::Escape)},
         {1012}, 2},
        {"nine tab stops: the tenth Tab wraps to OK",
         std::vector<In>(10, In::keyPress(DialogKey::Tab)), {}, 0},
        {"Shift+Tab from OK wraps to the last box",
         {In::keyPress(DialogKey::Tab), In::keyPress(DialogKey::Tab, true), In::keyPress(DialogKey::Space)}, {1012}, 0},
        {"Space without focus does nothing, Enter is OK",
         {In::keyPress(DialogKey::Space), In::keyPress(DialogKey::Other), In::keyPress(DialogKey::Return)}, {}, 1},
        {"close box", {In::close()}, {}, 2},
        {"click on a box's text, then OK", {In::press(190, 303), In::release(190, 303), In::press(291, 31),
                                              In::release(291, 31)}, {1028}, 1},
        {"press on one box, release on another", {In::press(30, 303), In::release(30, 273)}, {}, 0},
        {"press on OK, drag off, release", {In::press(291, 31), In::move(100, 100), In::release(100, 100)}, {}, 0},
        {"press on OK, drag off and back", {In::press(291, 31), In::move(100, 100), In::move(292, 32),
                                             In::release(292, 32)}, {}, 1},
        {"static text and group boxes take no input",
         {In::press(30, 235), In::release(30, 235), In::press(12, 60), In::release(12, 60),
          In::keyPress(DialogKey::Space)}, {}, 0},
        {"Cancel by mouse after ticking two boxes",
         {In::press(30, 303), In::release(30, 303), In::press(30, 273), In::release(30, 273), In::press(291, 69),
          In::release(291, 69)}, {1028, 1030}, 2},
        {"nothing after the end", {In::keyPress(DialogKey::Escape), In::press(30, 303), In::release(30, 303)}, {}, 2},
    };
    // Each case gets a fresh dialog and a cleared recorder, so ticks and focus never carry over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::commands.clear();
        Dialog dialog(configDialogTemplate(), Recorder::procedure);
        dialog.start();
        for (const In& input : c.inputs) applyDialogInput(dialog, input);
        EXPECT_EQ(tickedIds(dialog), c.ticked);
        // A result of 0 stands for a dialog that has not ended, since result() is only read after
        // ended().
        EXPECT_EQ(dialog.ended() ? static_cast<int>(dialog.result()) : 0, c.result);
    }

    // The focus: on the dialog itself at first; the tenth Tab is back on OK.
    Dialog dialog(configDialogTemplate(), Recorder::procedure);
    // Focus starts at -1, meaning no control has it.
    EXPECT_EQ(dialog.focusIndex(), -1);
    // With nine tab stops, ten Tabs go round once and land on index 0, which is OK.
    for (int i = 0; i < 10; ++i) dialog.keyDown(DialogKey::Tab, false);
    EXPECT_EQ(dialog.focusIndex(), 0);
    // A ticked box's command carries the new state.
    Recorder::commands.clear();
    // The point (30, 303) lies inside 1028's rectangle at (17, 296), 177 x 15.
    dialog.mouseDown(30, 303);
    dialog.mouseUp(30, 303);
    ASSERT_EQ(Recorder::commands.size(), 1u);
    // The recorded pair holds the box's id and its state after the click.
    EXPECT_EQ(Recorder::commands[0], std::make_pair(kConfigBoxNoDialog, 1));
}

TEST(ConfigDialogCanvas, FramesBoxesMarkAndFocusWithBoxGlyphs) {
    BoxGlyphSystem glyphs;
    // The canvas built next asks this glyph system for its font, so the fields of its one request
    // can be checked.
    ScopedInstance<GlyphSystem> installedGlyphs(glyphs);
    DialogCanvas canvas(configDialogTemplate());
    ASSERT_TRUE(canvas.hasFont());
    ASSERT_EQ(glyphs.created.size(), 1u);
    // A negative height is the LOGFONT convention for a character height rather than a cell
    // height.
    EXPECT_EQ(glyphs.created[0].height, -12);
    EXPECT_EQ(glyphs.created[0].charSet, 128);
    EXPECT_EQ(glyphs.created[0].faceName, "ＭＳ Ｐゴシック");

    Dialog dialog(configDialogTemplate(), Recorder::procedure);
    // The no-dialog box is ticked before painting so its box shows the mark.
    dialog.checkButton(kConfigBoxNoDialog, BST_CHECKED);
    std::vector<std::uint8_t> rgb;
    canvas.paint(dialog, rgb);
    const int w = dialog.clientWidth();
    // The buffer holds 341 * 330 pixels at three bytes each, which is 337590 bytes.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(341 * 330 * 3));
    auto at = [&](int x, int y) { return pixelAt(rgb, w, x, y); };

    // OK at (254, 21) 75 x 21 with the default button's dark frame round a
    // raised bevel; Cancel's bevel starts at its own corner.
    EXPECT_EQ(at(254, 21), DialogCanvas::kFrame);
    // Pixel (328, 41) is OK's bottom-right corner: 254 + 75 - 1 and 21 + 21 - 1.
    EXPECT_EQ(at(328, 41), DialogCanvas::kFrame);
    // One pixel left of the rectangle is the dialog's face, so the dark frame stays inside the
    // item's rectangle.
    EXPECT_EQ(at(253, 21), DialogCanvas::kFace);
    EXPECT_EQ(at(255, 22), DialogCanvas::kHighlight);
    EXPECT_EQ(at(327, 40), DialogCanvas::kDarkShadow);
    // Cancel has no dark frame, so its own corner already shows the bevel's highlight.
    EXPECT_EQ(at(254, 59), DialogCanvas::kHighlight);
    EXPECT_EQ(at(328, 79), DialogCanvas::kDarkShadow);
    // The box glyph of "O" (4 x 10 at (286, 26)), the text centred.
    EXPECT_EQ(at(287, 31), DialogCanvas::kText);
    EXPECT_EQ(at(291, 31), DialogCanvas::kFace);

    // 1028's box (13 x 13 at (17, 297)) holds the mark; 1030's is white.
    EXPECT_EQ(at(17, 297), DialogCanvas::kShadow);
    EXPECT_EQ(at(26, 300), DialogCanvas::kText);
    EXPECT_EQ(at(22, 304), DialogCanvas::kText);
    // These are the same offsets in 1030's box, which starts 30 pixels higher and is unticked, so
    // they show the white fill.
    EXPECT_EQ(at(26, 270), DialogCanvas::kBoxFill);
    EXPECT_EQ(at(22, 274), DialogCanvas::kBoxFill);

    // After one Tab the dotted focus rectangle is on OK, three pixels inside
    // its bevel.
    EXPECT_EQ(at(258, 25), DialogCanvas::kFace);
    dialog.keyDown(DialogKey::Tab, false);
    canvas.paint(dialog, rgb);
    // The focus rectangle is dotted: alternate pixels along the row are frame and face.
    EXPECT_EQ(at(258, 25), DialogCanvas::kFrame);
    EXPECT_EQ(at(259, 25), DialogCanvas::kFace);
    EXPECT_EQ(at(260, 25), DialogCanvas::kFrame);

    // Held by the mouse, OK looks pressed: a flat shadow frame.
    dialog.mouseDown(291, 31);
    canvas.paint(dialog, rgb);
    // The pixel that was the raised bevel's highlight becomes shadow.
    EXPECT_EQ(at(255, 22), DialogCanvas::kShadow);

    // No face at all: the frames and boxes without text.
    NoFaceGlyphSystem none;
    // Installed after the box glyphs, this glyph system is the one the next canvas finds, so that
    // canvas has no font.
    ScopedInstance<GlyphSystem> installedNone(none);
    DialogCanvas bare(configDialogTemplate());
    EXPECT_FALSE(bare.hasFont());
    Dialog plain(configDialogTemplate(), Recorder::procedure);
    // The same buffer is repainted. The frame and box corners come back, and the glyph pixel at
    // (287, 31) is now plain face.
    bare.paint(plain, rgb);
    EXPECT_EQ(at(254, 21), DialogCanvas::kFrame);
    EXPECT_EQ(at(287, 31), DialogCanvas::kFace);
    EXPECT_EQ(at(17, 297), DialogCanvas::kShadow);
}

TEST(ConfigDialogCanvas, StatusTextInkWithFreeType) {
    DialogCanvas canvas(configDialogTemplate());
    // This test needs a real installed face. Without one, the assertion ends it with the streamed
    // message.
    ASSERT_TRUE(canvas.hasFont()) << "no Japanese face (fonts-ipafont-gothic)";
    Dialog dialog(configDialogTemplate(), Recorder::procedure);
    dialog.setItemText(kConfigStatusText, kOfflineStatusText);
    std::vector<std::uint8_t> rgb;
    canvas.paint(dialog, rgb);
    const PixelRect status = dialog.itemById(kConfigStatusText)->rect;
    int ink = 0, outside = 0;
    // The scan covers the status item's columns and three extra rows above and below it. A pixel
    // whose red channel is under 0x80 counts as ink inside the rectangle and as spill outside it,
    // so the test checks that text is drawn there and does not leave it.
    for (int y = status.y - 3; y < status.y + status.height + 3; ++y) {
        for (int x = status.x; x < status.x + status.width; ++x) {
            Rgb c = pixelAt(rgb, dialog.clientWidth(), x, y);
            if (c.r < 0x80) {
                if (status.contains(x, y)) ++ink;
                else ++outside;
            }
        }
    }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(outside, 0);
}

namespace {
// Start-up's dialog step on the test backend, with a record and a network
// manager as WinMain has them.
class ConfigDialogRun : public ::testing::Test {
protected:
    // OwnedGlobal points the global at the new object for the fixture's life. setDialog(1) turns
    // the dialog step on, and the network manager is there so the dialog's status can consult it.
    void SetUp() override {
        systemInfo.emplace(g_systemInfo, new SystemInfo());
        fillRecord(*g_systemInfo);
        g_systemInfo->setDialog(1);
        network.emplace(g_networkManager, new NetworkManager(nullptr, 0));
    }
    LoggedTest log;
    TestDialogBackend backend;
    // Declared after backend, this member is built after it and destroyed before it, so the
    // installed pointer never outlives the backend.
    ScopedInstance<DialogBackend> installedBackend{backend};
    // Both are optional so a test can drop or re-create them midway, as the cancel and no-dialog
    // tests do.
    std::optional<OwnedGlobal<SystemInfo>> systemInfo;
    std::optional<OwnedGlobal<NetworkManager>> network;
};
}  // namespace

TEST_F(ConfigDialogRun, OkAppliesTheBoxes) {
    backend.script = {DialogInput::click(kConfigBoxFullScreen), DialogInput::click(kConfigBoxNoDialog),
                      DialogInput::click(IDOK)};
    EXPECT_TRUE(runStartupDialog());
    EXPECT_EQ(backend.shown, 1);
    EXPECT_EQ(backend.centred, 1);
    EXPECT_EQ(backend.focusAtStart, -1);
    EXPECT_EQ(backend.lastResult, IDOK);
    // Full screen writes windowed 0 and no-dialog creates the flag file. Everything else matches
    // OK with nothing ticked.
    EXPECT_EQ(fieldsOf(*g_systemInfo), (RecordFields{640, 480, 0, 32, 1, 0, 1, 0, 1, 1}));
    EXPECT_TRUE(log.root().exists("nodialog.txt"));
    // What it showed when it opened: the record's boxes and the offline line.
    const auto& start = backend.itemsAtStart;
    // The lambda returns an empty string when no item at start has the id.
    auto itemText = [&](int id) {
        for (const auto& item : start)
            if (item.control.id == id) return item.text;
        return std::string();
    };
    EXPECT_EQ(itemText(kConfigStatusText), "オフライン状態です");
    // The values from fillRecord tick no box under the init mapping, so nothing was ticked when
    // the dialog opened.
    EXPECT_TRUE(std::none_of(start.begin(), start.end(), [](const Dialog::Item& item) { return item.checked; }));
    // OK leaves the network manager running.
    EXPECT_NE(g_networkManager, nullptr);
}

TEST_F(ConfigDialogRun, CancelChangesNothingAndStopsTheNetwork) {
    const RecordFields before = fieldsOf(*g_systemInfo);
    // The Escape key, the Cancel button and the close box each end the dialog as IDCANCEL. Boxes
    // clicked before cancelling must not reach the record.
    const std::vector<std::vector<DialogInput>> scripts = {
        {DialogInput::click(kConfigBoxFullScreen), DialogInput::click(kConfigBoxNoDialog),
         DialogInput::keyPress(DialogKey::Escape)},
        {DialogInput::click(kConfigBoxOffline), DialogInput::click(IDCANCEL)},
        {DialogInput::close()},
    };
    for (const auto& script : scripts) {
        backend.script = script;
        // Each cancel leaves the global manager null, so it is rebuilt before the next script.
        if (!g_networkManager) network.emplace(g_networkManager, new NetworkManager(nullptr, 0));
        EXPECT_FALSE(runStartupDialog());
        EXPECT_EQ(backend.lastResult, IDCANCEL);
        EXPECT_EQ(fieldsOf(*g_systemInfo), before);
        EXPECT_FALSE(log.root().exists("nodialog.txt"));
        EXPECT_EQ(g_networkManager, nullptr);
    }
}

TEST_F(ConfigDialogRun, NoDialogGoesOnWithTheSettingsAsTheyAre) {
    const RecordFields before = fieldsOf(*g_systemInfo);
    // A backend that cannot show the dialog makes start-up continue with the record unchanged and
    // one log line.
    backend.canShow = false;
    EXPECT_TRUE(runStartupDialog());
    EXPECT_EQ(fieldsOf(*g_systemInfo), before);
    EXPECT_TRUE(log.logContains("設定ダイアログを表示できませんでした"));
    EXPECT_NE(g_networkManager, nullptr);

    // No backend at all is the same.
    {
        // A null backend is installed for this block only. The old one returns when the block
        // ends.
        ScopedInstance<DialogBackend> noBackend(nullptr);
        EXPECT_TRUE(runStartupDialog());
    }

    // No face for the font: one line, and the dialog still works. Without a
    // network manager the status reads offline.
    network.reset();
    backend.canShow = true;
    backend.faceFound = false;
    // Return with no focused control acts as OK, so the OK path runs and writes width 640.
    backend.script = {DialogInput::keyPress(DialogKey::Return)};
    EXPECT_TRUE(runStartupDialog());
    EXPECT_TRUE(log.logContains("設定ダイアログのフォントが見つかりません"));
    EXPECT_EQ(g_systemInfo->getWidth(), 640u);
    const auto status = std::find_if(backend.itemsAtStart.begin(), backend.itemsAtStart.end(),
                                     [](const Dialog::Item& item) { return item.control.id == kConfigStatusText; });
    ASSERT_NE(status, backend.itemsAtStart.end());
    EXPECT_EQ(status->text, "オフライン状態です");
}

namespace {
// WinMain up to its message loop with the dialog on, the settings file
// saying whether networking starts on, and the dialog's answer.
struct NetworkRun {
    int openings = 0;
    int droppedRequests = 0;
};
// The function sums the number after each occurrence of the key. atoi reads the leading digits
// after "Count:", so lines with 79 and 1 give 80. The search restarts one past each match.
int droppedIn(const std::string& log) {
    int total = 0;
    const std::string key = "ネットワーク要求を破棄しました  Count:";
    for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        total += std::atoi(log.c_str() + at + key.size());
    return total;
}
// Virtual time that also moves when read, so the start-up clock measurement
// ends at once.
class TickingClock : public FakeClock {
public:
    // Every read advances the fake clock by one before returning, so two reads never return the
    // same time and a wait on the clock finishes.
    std::uint32_t timeGetTime() override {
        advance(1);
        return FakeClock::timeGetTime();
    }
};
// The search restarts one character past each match, so overlapping occurrences are each counted.
int countOf(const std::string& log, const std::string& line) {
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}
}  // namespace

TEST(ConfigDialogStartup, NetworkingAfterTheDialog) {
    struct Case {
        const char* what;
        bool onlineBefore;
        bool tickOffline;  // toggles 1030 in the dialog
        int openings;
        int dropped;  // requests the refused connection drops: the opening's 79, plus request 6
    };
    // The refused connection drops 79 requests from the opening. Turning networking off after an
    // opening adds request 6, and no opening drops nothing.
    const Case cases[] = {
        {"on, left on: one opening", true, false, 1, 79},
        {"on, turned off: request 6 after the opening", true, true, 1, 80},
        {"off, turned on: the opening once", false, true, 1, 79},
        {"off, left off: none", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        TestWindow window;
        ScopedInstance<Window> installedWindow(window);
        RecordingBackend gfx;
        TickingClock clock;
        ScopedInstance<Clock> installedClock(clock);
        net::ScriptedNet peer;  // refuses every connection
        ScopedInstance<net::Net> installedNet(peer);
        TestDialogBackend dialogs;
        dialogs.script = {DialogInput::click(IDOK)};
        // The offline click goes before OK so it toggles the box while the dialog is still open.
        if (c.tickOffline) dialogs.script.insert(dialogs.script.begin(), DialogInput::click(kConfigBoxOffline));
        ScopedInstance<DialogBackend> installedDialogs(dialogs);
        root.writeScripts({{"init.xml", "<gml><title>T</title><config><dialog>on</dialog></config></gml>"}});
        // Byte 32 is 0 when networking starts on and 1 when it starts off. The other bytes are
        // written as fixed values.
        std::string settings(44, '\0');
        settings[0] = settings[4] = settings[8] = 5;
        settings[12] = 3;
        settings[16] = 1;
        settings[32] = c.onlineBefore ? 0 : 1;
        root.writeFile("data/gameconfig.dat", settings);

        // The quit message is posted before WinMain, so its message loop ends at once and WinMain
        // returns 0.
        window.postQuitMessage(0);
        EXPECT_EQ(WinMain(1), 0);
        EXPECT_EQ(dialogs.shown, 1);
        EXPECT_EQ(dialogs.lastOwner, &window);  // over the main window
        // The script had inputs left when the dialog ended, so the dialog ended on the script's
        // own click, not on a script that had run out.
        EXPECT_FALSE(dialogs.scriptRanOut);
        // The worker drops what the refused connection cannot send. Frames
        // poll it as the frame step does (with virtual time a wake-up can
        // come before the worker took the previous one) until its passes have
        // dropped everything, before the release stops it.
        pollUntil([&] {
            if (droppedIn(root.readFile("debug.txt")) >= c.dropped) return true;
            if (g_networkManager) g_networkManager->poll();
            return false;
        });
        // releaseAll stops the worker before the log is read, so the counts below are final.
        releaseAll();
        const std::string text = root.readFile("debug.txt");
        EXPECT_EQ(countOf(text, "ネットワーク接続を初期化します"), c.openings);
        EXPECT_EQ(droppedIn(text), c.dropped);
    }
}

namespace {
// Window id 0 matches what the dialog treats as its own, as the other-window Return case shows.
void pushMouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}
// The default id of 0 targets the dialog. The Escape case passes 9999 to make a key from another
// window.
void pushKey(SDL_Keycode key, Uint32 windowId = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}
void pushClose() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = 0;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}
}  // namespace

TEST(ConfigDialogSdl, HeadlessDialogDrivenByPushedEvents) {
    // The video subsystem must be up before the SDL backend can make its offscreen window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SdlDialogBackend backend;
    ScopedInstance<DialogBackend> installedBackend(backend);
    struct Case {
        const char* what;
        void (*push)();
        bool goesOn;
    };
    const Case cases[] = {
        {"click on 1028, then Return",
         [] {
             pushMouse(SDL_MOUSEBUTTONDOWN, 30, 303);
             pushMouse(SDL_MOUSEBUTTONUP, 30, 303);
             pushKey(SDLK_RETURN);
         },
         true},
        {"Escape (another window's Return ignored)",
         [] {
             pushMouse(SDL_MOUSEBUTTONDOWN, 30, 303);
             pushMouse(SDL_MOUSEBUTTONUP, 30, 303);
             pushKey(SDLK_RETURN, 9999);
             pushKey(SDLK_ESCAPE);
         },
         false},
        {"the close box", [] { pushClose(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedTest log;
        OwnedGlobal systemInfo(g_systemInfo, new SystemInfo());
        fillRecord(*g_systemInfo);
        g_systemInfo->setDialog(1);
        const RecordFields before = fieldsOf(*g_systemInfo);
        // Pumping and then flushing clears anything left from earlier cases, so each run sees only
        // the events pushed next.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        c.push();
        // The sizes are zeroed so the checks below prove this run set them.
        backend.lastSurfaceWidth = backend.lastSurfaceHeight = 0;
        EXPECT_EQ(runStartupDialog(), c.goesOn);
        EXPECT_EQ(backend.lastSurfaceWidth, 341);
        EXPECT_EQ(backend.lastSurfaceHeight, 330);
        // Only the first case clicks 1028 and then confirms, so only that case creates the flag
        // file and writes the OK values.
        EXPECT_EQ(log.root().exists("nodialog.txt"), c.goesOn);
        if (c.goesOn) {
            EXPECT_EQ(fieldsOf(*g_systemInfo), (RecordFields{640, 480, 0, 32, 1, 1, 1, 0, 1, 1}));
        } else {
            EXPECT_EQ(fieldsOf(*g_systemInfo), before);
        }
        // The dialog's window is gone and none of its events is left queued.
        SDL_PumpEvents();
        // A null peek counts queued events from key-down through mouse-up. Zero means the dialog
        // consumed every pushed event, including the Return aimed at another window.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEBUTTONUP), 0);
    }
}
