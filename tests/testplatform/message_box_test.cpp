// Message boxes: recorded, answered by script, modal while the window goes on.
#include <vector>

#include "tests/testplatform/own_window.h"

namespace {

using MessageBoxTest = OwnWindowTest;

// With no script the answer comes from DefaultMessageBoxAnswer. Icon and topmost flags do not
// change it.
TEST_F(MessageBoxTest, UnscriptedBoxesGiveTheAffirmativeAnswerOfTheirButtons)
{
    struct Case {
        UINT uType;
        int nAnswer;
    };
    const std::vector<Case> cases{{MB_OK, IDOK},
                                  {MB_OK | MB_ICONEXCLAMATION, IDOK},
                                  {MB_YESNO, IDYES},
                                  {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDYES}};
    for (const Case& c : cases) {
        // Labels any failure with the box type of the case.
        SCOPED_TRACE(c.uType);
        EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.uType), c.nAnswer);
    }
}

TEST_F(MessageBoxTest, BoxIsRecordedWithOwnerTextCaptionTypeAndAnswer)
{
    Create();
    // A fixed answer replaces the default one.
    Windows().SetMessageBoxAnswer(IDNO);
    // The box's owner is the own window, and it is recorded along with the text, caption, type and
    // answer.
    EXPECT_EQ(MessageBoxW(m_hWnd, u"시스템 설정 파일을 찾을 수 없습니다.", u"오류", MB_YESNO), IDNO);
    ASSERT_EQ(Windows().MessageBoxes().size(), 1u);
    const MessageBoxRecord& box = Windows().MessageBoxes()[0];
    EXPECT_EQ(box.hOwner, m_hWnd);
    EXPECT_EQ(box.strText, u"시스템 설정 파일을 찾을 수 없습니다.");
    EXPECT_EQ(box.strCaption, u"오류");
    EXPECT_EQ(box.uType, MB_YESNO);
    EXPECT_EQ(box.nAnswer, IDNO);
}

// The handler runs while the box is open. The send is handled inside it at once, and the post
// waits for the box's own message loop, which runs before MessageBoxW returns; so B is handled
// before A.
TEST_F(MessageBoxTest, WindowKeepsHandlingMessagesWhileTheBoxIsOpen)
{
    std::vector<UINT> handled;
    bool bBoxOpenDuringPost = false;
    OnMessage([&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_TEST_A || uMsg == WM_TEST_B) {
            handled.push_back(uMsg);
            if (uMsg == WM_TEST_A) bBoxOpenDuringPost = Windows().IsMessageBoxOpen();
            return 0;
        }
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    });
    Create();
    Windows().SetMessageBoxHandler([&](const MessageBoxRecord& box) {
        EXPECT_TRUE(Windows().IsMessageBoxOpen());
        EXPECT_EQ(box.strText, u"question");
        // Posted while the box is open, so WM_TEST_A is handled before MessageBoxW returns and
        // sees the box still open.
        PostMessageW(m_hWnd, WM_TEST_A, 0, 0);
        SendMessageW(m_hWnd, WM_TEST_B, 0, 0);
        return IDNO;
    });
    EXPECT_EQ(MessageBoxW(m_hWnd, u"question", u"", MB_YESNO), IDNO);
    EXPECT_EQ(handled, (std::vector<UINT>{WM_TEST_B, WM_TEST_A})) << "the post ran inside the box's own loop";
    EXPECT_TRUE(bBoxOpenDuringPost);
    // The box is closed again once MessageBoxW has returned.
    EXPECT_FALSE(Windows().IsMessageBoxOpen());
}

// A handler that returns 0 gives no answer, so the fixed answer IDCANCEL is used.
TEST_F(MessageBoxTest, HandlerWithoutAnAnswerFallsBackToTheFixedOne)
{
    Windows().SetMessageBoxAnswer(IDCANCEL);
    Windows().SetMessageBoxHandler([](const MessageBoxRecord&) { return 0; });
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), IDCANCEL);
}

} // namespace
