// The frame orvo-frame shows, and the script that drives it.
#pragma once

#include <string>
#include <vector>

#include "ui/frame/dream_frame.h"

namespace orvo_frame {

// A frame of any theme window id that prints the messages reaching its own
// map and acts on none of them.
class ToolFrame : public Skin::DreamFrame<ToolFrame> {
public:
    explicit ToolFrame(int kind) : kind_(kind) {}
    ~ToolFrame() override { DestroyWindow(); }
    int ThemeWindow() const { return kind_; }
    void OnTheme(Skin::ISkinScheme* scheme) { FitToBackground(scheme); }
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);

private:
    int kind_;
};

// Prints `shape ID TYPE LEFT TOP RIGHT BOTTOM visible|hidden` per shape.
void PrintShapes(const ToolFrame& frame);

// Runs the commands one by one from the message loop (so accelerators pass
// the loop's filters), then quits the loop after show_ms. Returns at once.
void StartScript(ToolFrame* frame, std::vector<std::string> commands, int show_ms);

}  // namespace orvo_frame
