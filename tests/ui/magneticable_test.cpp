// Frames that mix in Magneticable, as windows of the window layer: moves by
// SetWindowPos run the snapping step, a main frame carries its group, and
// members that are gone are left out.
#include <gtest/gtest.h>

#include <memory>

#include "platform/window/geometry.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "ui/snap/magneticable.h"

using namespace platform;
using namespace orvo::ui;

namespace {

template <int N>
class SnapFrame : public WindowImpl, public Magneticable<SnapFrame<N>, N> {
public:
    explicit SnapFrame(RECT r) {
        Create(N ? L"test.snap.main" : L"test.snap.other", nullptr, L"", WS_POPUP);
        Place(r);
    }
    ~SnapFrame() override { DestroyWindow(); }
    // Where the frame is, without snapping: as the frame restoring its place would.
    void Place(RECT r) {
        SetWindowPos(hwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    }
    RECT Rect() const {
        RECT r;
        GetWindowRect(hwnd(), &r);
        return r;
    }
    // A user drag: the move loop's start, then the moves.
    void DragTo(int x, int y) {
        SendMessage(WM_ENTERSIZEMOVE);
        MoveTo(x, y);
        SendMessage(WM_EXITSIZEMOVE);
    }
    void MoveTo(int x, int y) { SetWindowPos(hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        LRESULT result = 0;
        if (this->ProcessSnapMessage(hwnd(), msg, wparam, lparam, result)) return result;
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

class MagneticableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Magnets() = MegenticArray{};
        SetSnapWorkAreaSource([] { return RECT{0, 0, 1000, 800}; });
        main_ = std::make_unique<SnapFrame<1>>(RECT{100, 100, 400, 250});
        list_ = std::make_unique<SnapFrame<0>>(RECT{100, 250, 400, 500});
        eq_ = std::make_unique<SnapFrame<0>>(RECT{600, 100, 800, 250});
    }
    void TearDown() override {
        eq_.reset();
        list_.reset();
        main_.reset();
        SetSnapWorkAreaSource(nullptr);
    }
    std::unique_ptr<SnapFrame<1>> main_;
    std::unique_ptr<SnapFrame<0>> list_, eq_;
};

TEST_F(MagneticableTest, TheMainFrameTakesATouchingFrameAlong) {
    main_->DragTo(150, 130);
    EXPECT_EQ(main_->Rect(), (RECT{150, 130, 450, 280}));
    EXPECT_EQ(list_->Rect(), (RECT{150, 280, 450, 530}));
    EXPECT_EQ(eq_->Rect(), (RECT{600, 100, 800, 250})) << "not touching: stays";
}

TEST_F(MagneticableTest, AnotherFrameMovesAloneAndSnapsToTheMainFrame) {
    list_->DragTo(300, 600);
    EXPECT_EQ(main_->Rect(), (RECT{100, 100, 400, 250}));
    // Back to within 10 pixels of the main frame's bottom-left corner.
    list_->DragTo(106, 257);
    EXPECT_EQ(list_->Rect(), (RECT{100, 250, 400, 500}));
}

TEST_F(MagneticableTest, TheWorkAreaEdgesPullFromInside) {
    eq_->DragTo(795, 5);
    EXPECT_EQ(eq_->Rect(), (RECT{800, 0, 1000, 150}));
    eq_->DragTo(789, 300);
    EXPECT_EQ(eq_->Rect(), (RECT{789, 300, 989, 450})) << "11 pixels away: no snap";
}

TEST_F(MagneticableTest, AProgrammaticMoveCarriesTheLastGroup) {
    main_->DragTo(120, 100);
    ASSERT_EQ(list_->Rect().left, 120);
    // Restoring a place: no move loop, the group of the last drag goes along.
    main_->MoveTo(200, 200);
    EXPECT_EQ(list_->Rect(), (RECT{200, 350, 500, 600}));
    // A drag of another frame empties the group.
    eq_->DragTo(650, 120);
    main_->MoveTo(220, 200);
    EXPECT_EQ(list_->Rect().left, 200);
}

TEST_F(MagneticableTest, AFrameThatIsGoneGetsNothing) {
    main_->DragTo(120, 100);
    const HWND gone = list_->hwnd();
    list_.reset();
    EXPECT_EQ(Magnets().group[1], nullptr);
    EXPECT_EQ(UnregisterSnapWindow(gone), kSnapSlots);
    main_->MoveTo(300, 300);
    EXPECT_EQ(main_->Rect(), (RECT{300, 300, 600, 450}));
}

TEST_F(MagneticableTest, AMinimisedFrameIsNotSnapped) {
    eq_->MoveTo(-32000, -32000);
    EXPECT_EQ(eq_->Rect().left, -32000);
    EXPECT_EQ(eq_->Rect().top, -32000);
}

TEST_F(MagneticableTest, AMagnetMoveShiftsWithoutSnapping) {
    eq_->SendMessage(WM_MAGNET_MOVE, PackMagnetDelta(-3, 2));
    EXPECT_EQ(eq_->Rect(), (RECT{597, 102, 797, 252}));
}

}  // namespace
