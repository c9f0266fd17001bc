/*
 * Drives a Dialog from a scripted list of inputs instead of a window. applyDialogInput turns one
 * script step into the dialog's key, mouse or close call. dialogBox builds the dialog with this
 * backend as its host, starts it, records the items and focus, then feeds the script until the
 * dialog ends. If the script runs out first, it closes the dialog itself.
 */
#include "support/TestDialogBackend.h"

void applyDialogInput(Dialog& dialog, const DialogInput& input) {
    switch (input.kind) {
        case DialogInput::Key: dialog.keyDown(input.key, input.shift); break;
        case DialogInput::Press: dialog.mouseDown(input.x, input.y); break;
        case DialogInput::Move: dialog.mouseMove(input.x, input.y); break;
        case DialogInput::Release: dialog.mouseUp(input.x, input.y); break;
        case DialogInput::Close: dialog.closeRequested(); break;
        // A Click on an id the dialog lacks does nothing; otherwise a rect at x 10 with width 40
        // is pressed and released at x 30.
        case DialogInput::Click: {
            const Dialog::Item* item = dialog.itemById(input.id);
            if (!item) break;
            int cx = item->rect.x + item->rect.width / 2;
            int cy = item->rect.y + item->rect.height / 2;
            dialog.mouseDown(cx, cy);
            dialog.mouseUp(cx, cy);
            break;
        }
    }
}

std::intptr_t TestDialogBackend::dialogBox(const DialogTemplate& dialogTemplate, Window* owner,
                                           DialogProcedure procedure) {
    lastOwner = owner;
    // lastOwner is recorded even when showing is refused, and shown is not counted.
    if (!canShow) return -1;
    ++shown;
    scriptRanOut = false;
    Dialog dialog(dialogTemplate, procedure, this);
    dialog.setTextUnavailable(!faceFound);
    dialog.start();
    itemsAtStart = dialog.items();
    focusAtStart = dialog.focusIndex();
    for (const DialogInput& input : script) {
        // Steps after the dialog has ended are never given to it.
        if (dialog.ended()) break;
        applyDialogInput(dialog, input);
    }
    if (!dialog.ended()) {
        scriptRanOut = true;
        dialog.closeRequested();
    }
    itemsAtEnd = dialog.items();
    // A procedure that ignored Cancel still ends here.
    lastResult = dialog.ended() ? dialog.result() : IDCANCEL;
    return lastResult;
}
