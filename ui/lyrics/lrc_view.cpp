#include "ui/lyrics/lrc_view.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"

using namespace platform;

namespace orvo::ui {

bool LrcView::OnViewMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
    const bool input = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
    if (msg == WM_PAINT) ++paints_;
    // The right button's release still becomes the context menu, so the
    // strip offers the lyrics commands over its line as the lyrics window does.
    if (!input || msg == WM_RBUTTONUP) return false;
    result = 0;
    return true;
}

void LrcView::OnLineTimer() {
    set_current(static_cast<int>(holder_->line_at(position_)));
    ++paints_;
    RedrawNow();
}

void LrcView::DrawLines(HDC hdc, const RECT& client) {
    SetTextColor(hdc, colors().hint);
    RECT band = client;
    DrawTextW(hdc, holder_->lines()[static_cast<size_t>(current_)].text.c_str(), -1, &band,
              DT_NOPREFIX | DT_SINGLELINE | DT_CENTER);
}

}  // namespace orvo::ui
