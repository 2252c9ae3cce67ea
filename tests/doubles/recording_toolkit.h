// A toolkit double that records every call in a flat log and keeps the controls it was asked to make, so that
// a test can compare both with what it expects and play clicks on the registered handlers.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace doubles {

struct ControlRecord {
    toolkit::Kind kind = toolkit::Kind::WINDOW;
    std::string caption;
    toolkit::ControlId parent = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t style = 0;    // the style the control ends up with
    std::uint32_t exStyle = 0;  // its extended style
    std::string fontFace;
    int fontPoints = 0;
    int fontAttributes = -1;  // -1: no font set
    std::optional<toolkit::Colour> textColour;
    std::optional<toolkit::Colour> background;
    std::vector<toolkit::Handler> clickHandlers;
    std::vector<toolkit::Handler> mouseHandlers;
    bool visible = false;  // for a window: shown; a child is visible with its window
    bool destroyed = false;
};

class RecordingToolkit final : public toolkit::Toolkit {
public:
    toolkit::ControlId create(toolkit::Kind kind, const std::string& caption, toolkit::ControlId parent, int x,
                              int y, int width, int height, toolkit::Style style) override;
    void setControlFont(const std::vector<toolkit::ControlId>& ids, const std::string& face, int points,
                        int attributes) override;
    void setControlTextColor(toolkit::ControlId id, toolkit::Colour colour) override;
    void setControlBackground(toolkit::ControlId id, toolkit::Colour colour) override;
    void registerEventHandler(toolkit::ControlId id, toolkit::Event kind, toolkit::Handler handler) override;
    void WinMain(toolkit::ControlId window, int unused) override;
    void requestWindowClose(toolkit::ControlId window) override;
    void redrawControl(toolkit::ControlId id) override;
    void openWindow(toolkit::ControlId window, int showStyle) override;
    std::uintptr_t getHandle(toolkit::ControlId id) override;
    void setControlText(toolkit::ControlId id, const std::string& text) override;
    void moveControl(toolkit::ControlId id, int x, int y, int width, int height) override;
    void watchFolder(const std::string& folder, toolkit::ChangeHandler onChange) override;

    // What the user does while WinMain runs its "event loop"; WinMain returns when it returns.
    std::function<void(RecordingToolkit&)> session;

    // Plays a push button's click, or one mouse message, on a control's registered handlers.
    void click(toolkit::ControlId id);
    void mouse(toolkit::ControlId id, int message, int x = 5, int y = 5, int keys = 0, int wheel = 0);
    // Plays a change in the watched folder, as the event loop would report it.
    void folderChanged();

    const ControlRecord& control(toolkit::ControlId id) const { return controls.at(id); }

    std::vector<std::string> log;
    // Where both doubles write too, so that a test sees the order of toolkit and run-time calls together.
    std::vector<std::string>* journal = nullptr;
    std::map<toolkit::ControlId, ControlRecord> controls;
    std::string watchedFolder;
    toolkit::ChangeHandler onChange = nullptr;

private:
    void note(const std::string& entry) {
        log.push_back(entry);
        if (journal != nullptr) journal->push_back(entry);
    }
    toolkit::ControlId nextId_ = toolkit::kScreen + 1;
};

const char* kindName(toolkit::Kind kind);

}  // namespace doubles
