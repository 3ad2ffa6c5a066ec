/*
 * Implements a picture button with three faces. Setup or SetImages stores up to three face paths
 * and calls Create, which rebuilds the three ImageWidget children, loads each path and lays each
 * child over the button's rectangle. The kind and face pair decides which child Paint draws.
 * HandleMessage moves the face through press and release, then OnClick plays a click sound and
 * hands Command() to the program controller.
 */
#include "ui/image_button.h"

#include <new>

#include "control/program_controller.h"
#include "platform/files.h"
#include "platform/sound_system.h"
#include "platform/window_system.h"

void ImageButton::StorePath(WCHAR (&szPath)[BUTTON_PATH_CAPACITY], const std::u16string& strPath)
{
    // A path that does not fit is refused rather than cut: a cut path could
    // name another, existing picture. The face stays blank.
    szPath[0] = 0;
    // A path of 127 or more characters is refused because index 126 must hold the terminator,
    // while a 126-character path just fits.
    if (strPath.size() >= static_cast<size_t>(BUTTON_PATH_CAPACITY)) return;
    strPath.copy(szPath, strPath.size());
    szPath[strPath.size()] = 0;
}

bool ImageButton::CreateChildren(HWND)
{
    // Dropping the old children first lets Create run again, as each SetImages does, without
    // keeping old faces. A failed allocation returns false before Create touches any child.
    DestroyChildren();
    m_pNormal.reset(new (std::nothrow) ImageWidget);
    m_pSelected.reset(new (std::nothrow) ImageWidget);
    m_pDisabled.reset(new (std::nothrow) ImageWidget);
    return m_pNormal && m_pSelected && m_pDisabled;
}

void ImageButton::DestroyChildren()
{
    m_pNormal.reset();
    m_pSelected.reset();
    m_pDisabled.reset();
}

bool ImageButton::Create(HWND hOwner)
{
    if (!CreateChildren(hOwner)) return false;
    const struct {
        ImageWidget* pImage;
        const WCHAR* pszPath;
    } faces[] = {{m_pNormal.get(), m_szNormalPath},
                 {m_pSelected.get(), m_szSelectedPath},
                 {m_pDisabled.get(), m_szDisabledPath}};
    for (const auto& face : faces) {
        // A blank face (empty path, missing file) is no error.
        face.pImage->LoadFile(IMAGE_TYPE_AUTO, face.pszPath);
        // The faces copy the rectangle set so far, and a later SetRect reaches them through the
        // override below.
        face.pImage->SetRect(Left(), Top(), Width(), Height());
        face.pImage->SetVisible(true);
    }
    m_hOwner = hOwner;
    return true;
}

bool ImageButton::SetImages(HWND hOwner, const std::u16string& strNormal, const std::u16string& strSelected,
                            const std::u16string& strDisabled)
{
    StorePath(m_szNormalPath, strNormal);
    StorePath(m_szSelectedPath, strSelected);
    StorePath(m_szDisabledPath, strDisabled);
    return Create(hOwner);
}

bool ImageButton::Setup(HWND hOwner, std::int32_t nKind, const std::u16string& strNormal,
                        const std::u16string& strSelected, const std::u16string& strDisabled)
{
    m_nKind = nKind;
    // The kind picks the starting face. A kind outside 0 to 3 keeps the previous face, and Paint
    // refuses such a kind.
    switch (nKind) {
    case BUTTON_KIND_LATCHED:
        m_nFace = BUTTON_FACE_SELECTED;
        break;
    case BUTTON_KIND_INACTIVE:
        m_nFace = BUTTON_FACE_DISABLED;
        break;
    case BUTTON_KIND_PUSH:
    case BUTTON_KIND_TOGGLE:
        m_nFace = BUTTON_FACE_NORMAL;
        break;
    default:
        break;
    }
    return SetImages(hOwner, strNormal, strSelected, strDisabled);
}

void ImageButton::Reset()
{
    m_nKind = BUTTON_KIND_PUSH;
    m_nFace = BUTTON_FACE_NORMAL;
}

void ImageButton::SetRect(int x, int y, int nWidth, int nHeight)
{
    ButtonBase::SetRect(x, y, nWidth, nHeight);
    // The children are null before Create, so they are skipped.
    for (ImageWidget* pImage : {m_pNormal.get(), m_pSelected.get(), m_pDisabled.get()}) {
        if (pImage != nullptr) pImage->SetRect(x, y, nWidth, nHeight);
    }
}

ImageWidget* ImageButton::FaceImage()
{
    // Latched and inactive kinds show a fixed face whatever m_nFace holds. For push and toggle, a
    // BUTTON_FACE_DISABLED face yields null, so nothing is drawn.
    switch (m_nKind) {
    case BUTTON_KIND_INACTIVE:
        return m_pDisabled.get();
    case BUTTON_KIND_LATCHED:
        return m_pSelected.get();
    default:
        break;
    }
    if (m_nFace == BUTTON_FACE_NORMAL) return m_pNormal.get();
    if (m_nFace == BUTTON_FACE_SELECTED) return m_pSelected.get();
    return nullptr;
}

bool ImageButton::Paint(HDC hDC)
{
    // The unsigned cast turns a negative kind into a huge value, so one test rejects both negative
    // kinds and kinds above INACTIVE.
    if (!IsEnabled() || static_cast<std::uint32_t>(m_nKind) > BUTTON_KIND_INACTIVE) return false;
    // A blank face still counts as painted.
    if (ImageWidget* pImage = FaceImage()) pImage->Draw(hDC);
    return true;
}

void ImageButton::InvalidateSelf() { InvalidateRect(m_hOwner, &m_rc, FALSE); }

bool ImageButton::HandleMessage(UINT uMsg, WPARAM, LPARAM lParam)
{
    if (!IsEnabled() || m_nKind == BUTTON_KIND_LATCHED || m_nKind == BUTTON_KIND_INACTIVE) return false;
    const POINT pt = PointFromLParam(lParam);
    if (!HitTest(pt.x, pt.y)) {
        // Any message whose point lies outside, a release included, cancels
        // a press in progress without a click.
        if (m_bPressPending == 0) return false;
        m_bPressPending = 0;
        if (m_nKind == BUTTON_KIND_PUSH) {
            m_nFace = BUTTON_FACE_NORMAL;
            InvalidateSelf();
        }
        return false;
    }
    // A toggle only records the press here and returns false. Its face changes on release, so a
    // press gives no feedback.
    if (uMsg == WM_LBUTTONDOWN) {
        m_bPressPending = 1;
        if (m_nKind != BUTTON_KIND_PUSH) return false;
        m_nFace = BUTTON_FACE_SELECTED;
        InvalidateSelf();
        return true;
    }
    // For example, a toggle showing normal is pressed and released inside. The face becomes
    // selected and OnClick runs, and the next click returns it to normal. A release with no
    // recorded press is not handled.
    if (uMsg == WM_LBUTTONUP) {
        if (m_bPressPending == 0) return false;
        if (m_nKind == BUTTON_KIND_PUSH) {
            m_nFace = BUTTON_FACE_NORMAL;
        } else {
            m_nFace = m_nFace == BUTTON_FACE_SELECTED ? BUTTON_FACE_NORMAL : BUTTON_FACE_SELECTED;
        }
        InvalidateSelf();
        OnClick();
        m_bPressPending = 0;
        return true;
    }
    // Other messages whose point lies inside, such as moves, are reported as handled without
    // changing state.
    return true;
}

void ImageButton::OnClick()
{
    // The sound starts first so that it plays while the action runs.
    for (const char16_t* pszSound : {CLICK_SOUND_PATH, CLICK_SOUND_FALLBACK_PATH}) {
        if (GetFileAttributesW(pszSound) != INVALID_FILE_ATTRIBUTES) {
            PlaySoundW(pszSound, nullptr, SND_ASYNC);
            break;
        }
    }
    // The command runs even when neither sound file exists.
    if (ProgramController* pController = ProgramController::GetInstance()) pController->Execute(Command());
}
