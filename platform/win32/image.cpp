/*
 * Shows a picture in a Win32 window by copying the pixels a PictureView holds to the screen. A
 * change to the picture only marks the view and invalidates the window. The view is brought up to
 * date in WM_PAINT, where ImageProc finds the control through the window and passes the device
 * context to Paint, which reads the picture and its stretch and centre settings afresh.
 */
#include "platform/image.h"

#include "platform/picture_view.h"
#include "platform/win32/window.h"

namespace {

constexpr const wchar_t* kImageClass = L"QcpImage";

class ImageImpl : public TControl::Impl {
 public:
  ImageImpl(TImage* Image, const TComponent* Owner);

  void Changed(bool NewPicture) {
    if (NewPicture) view_.PictureChanged();
    InvalidateRect(Window, nullptr, FALSE);
  }

  // Draws the converted part of the picture and fills the rest with the background.
  void Paint(HDC Dc);

 private:
  const TImage* image_;
  PictureView view_;
};

LRESULT CALLBACK ImageProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_ERASEBKGND:
      return 1;  // the paint fills what the picture leaves
    case WM_SIZE:
      InvalidateRect(Window, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      // A window has no control until MakeControlWindow attaches one. A paint without a control
      // goes on to DefWindowProcW, which validates the window so that the message does not keep
      // coming back.
      if (TControl* control = ControlOfWindow(Window)) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(Window, &paint);
        static_cast<ImageImpl*>(control->GetImpl())->Paint(dc);
        EndPaint(Window, &paint);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

// Runs while the Impl base is being initialized, before image_ and view_ exist. The class has to
// be registered first, since no window can be made of an unknown class.
HWND MakeImageWindow(TImage* Image, const TComponent* Owner) {
  RegisterWindowClass(kImageClass, ImageProc);
  return MakeControlWindow(Image, Owner, kImageClass, 0);
}

ImageImpl::ImageImpl(TImage* Image, const TComponent* Owner)
    : Impl(MakeImageWindow(Image, Owner)), image_(Image) {}

void ImageImpl::Paint(HDC Dc) {
  RECT client;
  GetClientRect(Window, &client);
  view_.Update(image_->Picture(), client.right, client.bottom, image_->Stretch(), image_->Center());
  const PictureView::Rect& area = view_.Area();
  const int saved = SaveDC(Dc);
  if (!view_.Pixels().empty()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.Width;
    info.bmiHeader.biHeight = -area.Height;  // top-down rows, as the view holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(Dc, area.Left, area.Top, DWORD(area.Width), DWORD(area.Height), 0, 0, 0,
                      UINT(area.Height), view_.Pixels().data(), &info, DIB_RGB_COLORS);
    // With the picture cut out of the clip region, the fill reaches only the margins, so the
    // picture is not painted over and does not flicker. A 40 x 30 picture at (10, 5) excludes x 10
    // to 49 and y 5 to 34. RestoreDC then undoes the cut.
    ExcludeClipRect(Dc, area.Left, area.Top, area.Left + area.Width, area.Top + area.Height);
  }
  FillRect(Dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RestoreDC(Dc, saved);
}

}  // namespace

TImage::TImage(TComponent* Owner) : TControl(Owner) {
  SetImpl(std::make_unique<ImageImpl>(this, Owner));
}

void TImage::Changed(bool NewPicture) {
  static_cast<ImageImpl*>(GetImpl())->Changed(NewPicture);
}
