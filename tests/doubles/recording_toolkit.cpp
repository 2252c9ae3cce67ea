// The recording toolkit double.
#include "doubles/recording_toolkit.h"

#include <cstdio>

namespace doubles {

using toolkit::ControlId;

// Gives the name that create writes to the log. A value outside the three kinds falls out of the
// switch and gives "?".
const char* kindName(toolkit::Kind kind) {
    switch (kind) {
    case toolkit::Kind::WINDOW: return "WINDOW";
    case toolkit::Kind::LABEL: return "LABEL";
    case toolkit::Kind::BUTTON: return "BUTTON";
    }
    return "?";
}

namespace {
std::string hex(std::uint32_t value) {
    char text[16];
    // Always eight digits, padded with zeros, so that log entries compare as text: 255 becomes
    // 0x000000FF.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}
}  // namespace

// Stores a record in place of a real control and gives out the next number. The caller's style is
// applied on top of the default for the kind, so the record holds the combined result, while the
// extended style is the plain default.
ControlId RecordingToolkit::create(toolkit::Kind kind, const std::string& caption, ControlId parent, int x, int y,
                                   int width, int height, toolkit::Style style) {
    const ControlId id = nextId_++;
    ControlRecord record;
    record.kind = kind;
    record.caption = caption;
    record.parent = parent;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.style = style.applyTo(toolkit::defaultStyle(kind));
    record.exStyle = toolkit::defaultExStyle(kind);
    controls[id] = record;
    note(std::string("create ") + kindName(kind) + " " + std::to_string(id));
    return id;
}

void RecordingToolkit::setControlFont(const std::vector<ControlId>& ids, const std::string& face, int points,
                                      int attributes) {
    std::string entry = "setControlFont";
    // All the controls share one log entry: their numbers in the order given, then the face, the
    // size and the attributes once.
    for (ControlId id : ids) {
        entry += " " + std::to_string(id);
        ControlRecord& record = controls.at(id);
        record.fontFace = face;
        record.fontPoints = points;
        record.fontAttributes = attributes;
    }
    note(entry + " " + face + " " + std::to_string(points) + " " + std::to_string(attributes));
}

void RecordingToolkit::setControlTextColor(ControlId id, toolkit::Colour colour) {
    controls.at(id).textColour = colour;
    note("setControlTextColor " + std::to_string(id) + " " + hex(colour));
}

void RecordingToolkit::setControlBackground(ControlId id, toolkit::Colour colour) {
    controls.at(id).background = colour;
    note("setControlBackground " + std::to_string(id) + " " + hex(colour));
}

void RecordingToolkit::registerEventHandler(ControlId id, toolkit::Event kind, toolkit::Handler handler) {
    ControlRecord& record = controls.at(id);
    (kind == toolkit::Event::Click ? record.clickHandlers : record.mouseHandlers).push_back(handler);
    note("registerEventHandler " + std::to_string(id) +
                  (kind == toolkit::Event::Click ? " Click" : " Mouse"));
}

// Runs the test's session where a real toolkit would process messages. The window is marked
// visible first, so the session sees it as shown, and the call returns when the session does, or
// at once if none is set.
void RecordingToolkit::WinMain(ControlId window, int) {
    note("WinMain " + std::to_string(window));
    controls.at(window).visible = true;
    if (session) session(*this);
}

void RecordingToolkit::requestWindowClose(ControlId window) {
    note("requestWindowClose " + std::to_string(window));
    // The window goes with its children, and so do their handlers.
    for (auto& [id, record] : controls)
        if (id == window || record.parent == window) {
            // The record is marked and not erased, so a test can still look at a closed control,
            // while getHandle gives 0 for it.
            record.destroyed = true;
            record.visible = false;
            record.clickHandlers.clear();
            record.mouseHandlers.clear();
        }
}

// Only the log shows a redraw; the number is not looked up.
void RecordingToolkit::redrawControl(ControlId id) { note("redrawControl " + std::to_string(id)); }

void RecordingToolkit::openWindow(ControlId window, int showStyle) {
    controls.at(window).visible = true;
    note("openWindow " + std::to_string(window) + " " + std::to_string(showStyle));
}

std::uintptr_t RecordingToolkit::getHandle(ControlId id) {
    // A made-up handle for a live control; 0 for the screen pseudo-control and anything unknown.
    const auto found = controls.find(id);
    if (found == controls.end() || found->second.destroyed) return 0;
    // Control 5 gets 0x10005, so a test can tell from the handle which control was meant.
    return 0x10000u + static_cast<std::uintptr_t>(id);
}

void RecordingToolkit::setControlText(ControlId id, const std::string& text) {
    controls.at(id).caption = text;
    // The new text is in the record only; the log carries just the number.
    note("setControlText " + std::to_string(id));
}

void RecordingToolkit::moveControl(ControlId id, int x, int y, int width, int height) {
    ControlRecord& record = controls.at(id);
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    note("moveControl " + std::to_string(id));
}

// One folder is watched at a time: a second call replaces both the folder and the handler.
void RecordingToolkit::watchFolder(const std::string& folder, toolkit::ChangeHandler handler) {
    watchedFolder = folder;
    onChange = handler;
    note("watchFolder " + folder);
}

void RecordingToolkit::click(ControlId id) {
    // Works on a copy, because a handler may close the window and so clear the list being walked.
    // The handlers left in the copy still run. On a control already closed the list is empty and
    // nothing happens.
    const std::vector<toolkit::Handler> handlers = controls.at(id).clickHandlers;
    for (toolkit::Handler handler : handlers) handler(id, toolkit::Event::Click, {0});
}

void RecordingToolkit::mouse(ControlId id, int message, int x, int y, int keys, int wheel) {
    // Copied for the same reason as in click. The values reach each handler in the order message,
    // x, y, keys, wheel.
    const std::vector<toolkit::Handler> handlers = controls.at(id).mouseHandlers;
    for (toolkit::Handler handler : handlers) handler(id, toolkit::Event::Mouse, {message, x, y, keys, wheel});
}

// Calls the handler directly, so its work is done when this returns and a test can check the
// results straight away.
void RecordingToolkit::folderChanged() {
    if (onChange != nullptr) onChange();
}

}  // namespace doubles
