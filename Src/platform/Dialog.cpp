/*
 * Runs the dialog state machine without a window and holds the global backend hook. The
 * constructor converts the template's dialog units to pixels once. After start sends
 * WM_INITDIALOG, keys and the mouse move the focus, toggle check boxes and send WM_COMMAND to the
 * procedure through activate and command. Each visible change bumps the change counter that a
 * backend redraws on. Once end has been called, input and commands are ignored. dialogBox forwards
 * to whichever DialogBackend is installed.
 */
#include "platform/Dialog.h"

#include <atomic>
#include <cstdlib>

// Computes number times numerator over denominator in 64 bits and returns -1 for a zero
// denominator; e.g. mulDiv(5, 6, 4) gives (60 + 4) / 8 = 8 from 7.5, and mulDiv(-5, 6, 4) gives
// -8.
int mulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(number) * numerator;
    long long divisor = denominator;
    // The divisor's sign moves onto the product, so the rounding below always divides by a
    // positive number.
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Halves away from zero.
    long long magnitude = (2 * std::llabs(product) + divisor) / (2 * divisor);
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, DialogProcedure procedure, DialogHost* host)
    : caption_(dialogTemplate.caption),
      clientWidth_(dialogUnitsToPixelsX(dialogTemplate.width)),
      clientHeight_(dialogUnitsToPixelsY(dialogTemplate.height)),
      procedure_(procedure),
      host_(host) {
    items_.reserve(dialogTemplate.controls.size());
    for (const DialogControl& control : dialogTemplate.controls) {
        Item item;
        item.control = control;
        item.text = control.text;
        // Each edge is converted on its own; e.g. x 10 and width 50 dialog units give x 15 and
        // width 75 pixels.
        item.rect = {dialogUnitsToPixelsX(control.x), dialogUnitsToPixelsY(control.y),
                     dialogUnitsToPixelsX(control.width), dialogUnitsToPixelsY(control.height)};
        items_.push_back(std::move(item));
    }
}

int Dialog::indexOf(int id) const {
    // Negative ids never match, including the -1 that labels and group boxes carry, so such
    // controls can't be found or changed by id.
    if (id < 0) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].control.id == id) return static_cast<int>(i);
    return -1;
}

const Dialog::Item* Dialog::itemById(int id) const {
    int index = indexOf(id);
    return index < 0 ? nullptr : &items_[static_cast<std::size_t>(index)];
}

// The topmost control under the point that takes input; group boxes and
// static text never do (a box under a group box's frame is still found).
int Dialog::indexAt(int x, int y) const {
    // The scan runs from the last item back, so where rectangles overlap, the control latest in
    // template order wins.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (takesInput(static_cast<int>(i)) && items_[i].rect.contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

bool Dialog::takesInput(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < items_.size() &&
           isTabStop(items_[static_cast<std::size_t>(index)].control.kind);
}

void Dialog::checkButton(int id, int state) {
    int index = indexOf(id);
    if (index < 0) return;
    Item& item = items_[static_cast<std::size_t>(index)];
    // Only automatic check boxes keep a checked state; a call on any other kind changes nothing.
    if (item.control.kind != DialogControlKind::AutoCheckBox) return;
    bool checked = state == BST_CHECKED;
    // changed fires only when the state really flips, so repeating the same call causes no redraw.
    if (item.checked != checked) {
        item.checked = checked;
        changed();
    }
}

int Dialog::isButtonChecked(int id) const {
    const Item* item = itemById(id);
    return item && item->checked ? BST_CHECKED : BST_UNCHECKED;
}

void Dialog::setItemText(int id, const std::string& utf8) {
    int index = indexOf(id);
    if (index < 0) return;
    items_[static_cast<std::size_t>(index)].text = utf8;
    changed();
}

void Dialog::centre() {
    if (host_) host_->centre();
}

void Dialog::setFocusToDialog() {
    if (focus_ != -1) changed();
    focus_ = -1;
}

void Dialog::end(std::intptr_t result) {
    ended_ = true;
    result_ = result;
}

void Dialog::start() {
    // WM_INITDIALOG comes before the first change, so the first picture already shows what the
    // procedure set.
    if (procedure_) procedure_(*this, WM_INITDIALOG, 0, 0);
    changed();
}

void Dialog::command(int id) {
    // After end, the procedure receives no further WM_COMMAND, whatever input still arrives.
    if (ended_ || !procedure_) return;
    // BN_CLICKED (0) in the high word, the control's id in the low word.
    procedure_(*this, WM_COMMAND, static_cast<std::uintptr_t>(id) & 0xFFFF, 0);
}

void Dialog::activate(int index) {
    Item& item = items_[static_cast<std::size_t>(index)];
    if (item.control.kind == DialogControlKind::AutoCheckBox) {
        item.checked = !item.checked;
        changed();
    }
    command(item.control.id);
}

void Dialog::keyDown(DialogKey key, bool shift) {
    if (ended_) return;
    const int count = static_cast<int>(items_.size());
    switch (key) {
        case DialogKey::Tab: {
            // Through the tab stops in template order, wrapping; from the
            // dialog itself to the first (or, backwards, the last).
            int start = focus_;
            for (int step = 1; step <= count; ++step) {
                int next;
                if (start < 0) {
                    // With no focus, forward tries items 0, 1, ... and backward tries count-1,
                    // count-2, ...
                    next = shift ? count - step : step - 1;
                } else {
                    // Worked: with 4 items, focus 0 and Shift, step 1 gives ((0 - 1) % 4 + 4) % 4
                    // = 3, the last item; adding count again turns C++'s negative remainder into a
                    // valid index.
                    next = ((start + (shift ? -step : step)) % count + count) % count;
                }
                if (takesInput(next)) {
                    if (next != focus_) changed();
                    focus_ = next;
                    return;
                }
            }
            return;
        }
        case DialogKey::Space:
            if (takesInput(focus_)) activate(focus_);
            return;
        case DialogKey::Return: {
            // A focused push button answers Return itself; a focused check box falls through to
            // the default button.
            if (takesInput(focus_) && isPushButton(items_[static_cast<std::size_t>(focus_)].control.kind)) {
                command(items_[static_cast<std::size_t>(focus_)].control.id);
                return;
            }
            // The default push button; without one, IDOK as the dialog
            // manager sends it.
            for (const Item& item : items_) {
                if (item.control.kind == DialogControlKind::DefaultPushButton) {
                    command(item.control.id);
                    return;
                }
            }
            command(IDOK);
            return;
        }
        case DialogKey::Escape:
            command(IDCANCEL);
            return;
        case DialogKey::Other:
            return;
    }
}

void Dialog::mouseDown(int x, int y) {
    if (ended_) return;
    int index = indexAt(x, y);
    if (index < 0) return;
    pressed_ = index;
    pressedInside_ = true;
    // Focus moves on every press that hits a control, even one that already had it, and the change
    // is counted either way.
    focus_ = index;  // a clicked control takes the focus
    changed();
}

void Dialog::mouseMove(int x, int y) {
    if (ended_ || pressed_ < 0) return;
    // Only a crossing of the pressed control's edge counts as a change; moves that stay on one
    // side don't.
    bool inside = items_[static_cast<std::size_t>(pressed_)].rect.contains(x, y);
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        changed();
    }
}

void Dialog::mouseUp(int x, int y) {
    if (ended_ || pressed_ < 0) return;
    int index = pressed_;
    // The press is cleared and counted before activate runs, so a release outside the control
    // still redraws it unpressed.
    pressed_ = -1;
    pressedInside_ = false;
    changed();
    // Only a release over the control that was pressed acts.
    if (items_[static_cast<std::size_t>(index)].rect.contains(x, y)) activate(index);
}

void Dialog::closeRequested() {
    if (ended_) return;
    command(IDCANCEL);
}

// ------------------------------------------------------------ the backends

namespace {
std::atomic<DialogBackend*> g_dialogBackend{nullptr};
}

DialogBackend* DialogBackend::instance() { return g_dialogBackend.load(); }

void DialogBackend::setInstance(DialogBackend* backend) { g_dialogBackend.store(backend); }

// With no backend installed, the answer is -1, the same as NoDialogBackend gives.
std::intptr_t dialogBox(const DialogTemplate& dialogTemplate, Window* owner, DialogProcedure procedure) {
    DialogBackend* backend = DialogBackend::instance();
    if (!backend) return -1;
    return backend->dialogBox(dialogTemplate, owner, procedure);
}
