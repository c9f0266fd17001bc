// The dialog backend of the tests: it runs a dialog procedure through the
// dialog's own rules with a script of clicks and keys, no window, and keeps
// what the dialog showed.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Dialog.h"

// One step of a test backend's script.
struct DialogInput {
    enum Kind { Key, Press, Move, Release, Click, Close };
    Kind kind = Key;
    DialogKey key = DialogKey::Other;
    bool shift = false;
    int x = 0, y = 0;  // Press, Move, Release: client pixels
    int id = 0;        // Click: press and release at the centre of this control

    static DialogInput keyPress(DialogKey k, bool withShift = false) { return {Key, k, withShift, 0, 0, 0}; }
    static DialogInput press(int px, int py) { return {Press, DialogKey::Other, false, px, py, 0}; }
    static DialogInput move(int px, int py) { return {Move, DialogKey::Other, false, px, py, 0}; }
    static DialogInput release(int px, int py) { return {Release, DialogKey::Other, false, px, py, 0}; }
    static DialogInput click(int controlId) { return {Click, DialogKey::Other, false, 0, 0, controlId}; }
    static DialogInput close() { return {Close, DialogKey::Other, false, 0, 0, 0}; }
};

// Gives one step to the dialog as the dialog's window would.
void applyDialogInput(Dialog& dialog, const DialogInput& input);

// Runs the procedure through the same rules with a script of clicks and keys
// and records what the dialog showed. A script that ends before the dialog
// does is closed (Cancel), so a test never hangs.
class TestDialogBackend : public DialogBackend, private DialogHost {
public:
    std::intptr_t dialogBox(const DialogTemplate& dialogTemplate, Window* owner,
                            DialogProcedure procedure) override;

    // The script and the backend's situation.
    std::vector<DialogInput> script;
    bool canShow = true;  // false: dialogBox answers -1 without a dialog
    bool faceFound = true;

    // What the last dialog showed.
    int shown = 0;
    int centred = 0;
    Window* lastOwner = nullptr;
    std::vector<Dialog::Item> itemsAtStart;  // right after WM_INITDIALOG
    std::vector<Dialog::Item> itemsAtEnd;
    int focusAtStart = -2;
    std::intptr_t lastResult = 0;
    bool scriptRanOut = false;

private:
    void centre() override { ++centred; }
};
