// Windows: the window procedure hook with the window property "CORVANTA", and the class icon from
// the program's icon resource (this program links the updater's resource script).
#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/display_scale.h"
#include "gui/window_icon.h"
#include "tests/window/test_window.h"

namespace {

// A message of our own that nothing else sends; its wParam tells the sends apart.
constexpr UINT kProbe = WM_APP + 7;
// The icon resource the updater's resource script holds, and one that no program here has.
constexpr int kIconResource = 2;
constexpr int kMissingResource = 99;

// Records the probes its onNativeMessage sees and the close callback; consumes the message
// `consumed` names (0: none).
class HookedWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;

  int onNativeMessage(void* /*hwnd*/,
                      unsigned message,
                      uintptr_t wParam,
                      intptr_t /*lParam*/) override {
    if (message == kProbe)
      probes.push_back(wParam);
    return message == consumed.load() ? 0 : 1;
  }
  int onClose() override {
    closeCallbacks++;
    return TestWindow::onClose();
  }

  // Main thread only; read by the test after the thread that sent them has been joined.
  std::vector<uintptr_t> probes;
  std::atomic<unsigned> consumed{0};
  std::atomic<int> closeCallbacks{0};
};

class WindowHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(glfwInit());
    glfwDefaultWindowHints();
    SetDisplayScale(1.0f);
    SetDisplayDpi(96);
    window_ = open();
    ASSERT_NE(window_, nullptr);
    hwnd_ = glfwGetWin32Window(window_->glfwWindow());
  }

  void TearDown() override {
    if (window_ && window_->glfwWindow()) {
      window_->requestClose();
      GLFWMessageThread::instance().run(window_.get());
    }
    window_.reset();
  }

  std::unique_ptr<HookedWindow> open() {
    auto window = std::make_unique<HookedWindow>(&log_);
    if (!window->init(200, 100, "Corvanta Updater", false, true))
      return nullptr;
    return window;
  }

  // Runs the message loop here while `other` runs on another thread, which must end with the
  // window closing.
  void runWhile(const std::function<void()>& other) {
    std::thread thread(other);
    GLFWMessageThread::instance().run(window_.get());
    thread.join();
  }

  EventLog log_;
  std::unique_ptr<HookedWindow> window_;
  HWND hwnd_ = nullptr;
};

TEST_F(WindowHookTest, ThePropertyNamesTheHandlerAndOurProcedureIsInstalled) {
  EXPECT_EQ(GetPropW(hwnd_, L"CORVANTA"), static_cast<glfwHandlerWin32*>(window_.get()));
  EXPECT_EQ(glfwHandlerWin32::fromNativeWindow(window_->glfwWindow()),
            static_cast<glfwHandlerWin32*>(window_.get()));
  // The window library's procedure is its class's; ours replaces it on this window.
  EXPECT_NE(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), GetClassLongPtrW(hwnd_, GCLP_WNDPROC));
}

struct CloseCase {
  const char* name;
  unsigned consumed;
  LRESULT sendResult;
  int closeCallbacks;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowHookCloseTest : public WindowHookTest,
                            public ::testing::WithParamInterface<CloseCase> {};

// Messages sent from another thread are delivered on the main thread inside the loop's wait: each
// reaches onNativeMessage in order, and what it consumes never reaches the window library.
TEST_P(WindowHookCloseTest, OnNativeMessageSeesEveryMessageFirst) {
  const CloseCase& c = GetParam();
  window_->consumed = c.consumed;
  const HWND hwnd = hwnd_;
  LRESULT result = -1;
  runWhile([&] {
    for (WPARAM i = 1; i <= 3; ++i)
      SendMessageW(hwnd, kProbe, i, 0);
    result = SendMessageW(hwnd, WM_CLOSE, 0, 0);
    // Ends the loop whether or not the close went through.
    window_->requestClose();
  });
  EXPECT_EQ(window_->probes, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(result, c.sendResult);
  EXPECT_EQ(window_->closeCallbacks, c.closeCallbacks);
  EXPECT_EQ(window_->glfwWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    WindowHookCloseTest,
    ::testing::Values(
        // The window library answers WM_CLOSE with 0 after its close callback.
        CloseCase{.name = "passed_on", .consumed = 0, .sendResult = 0, .closeCallbacks = 1},
        CloseCase{.name = "consumed", .consumed = WM_CLOSE, .sendResult = 0, .closeCallbacks = 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowHookTest, RemovingTheHandlerGivesTheWindowBackToTheWindowLibrary) {
  // Sent from the window's own thread: the procedure is called at once.
  SendMessageW(hwnd_, kProbe, 1, 0);
  window_->removePlatformHandler(window_->glfwWindow());
  EXPECT_EQ(GetPropW(hwnd_, L"CORVANTA"), nullptr);
  EXPECT_EQ(glfwHandlerWin32::fromNativeWindow(window_->glfwWindow()), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), GetClassLongPtrW(hwnd_, GCLP_WNDPROC));
  SendMessageW(hwnd_, kProbe, 2, 0);
  EXPECT_EQ(window_->probes, (std::vector<uintptr_t>{1}));
  // A second removal, as the teardown makes, changes nothing.
  window_->removePlatformHandler(window_->glfwWindow());
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), GetClassLongPtrW(hwnd_, GCLP_WNDPROC));
}

// The width, height and top-down BGRA pixels of an icon's colour image.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

IconPixels PixelsOf(HICON icon) {
  IconPixels pixels;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info))
    return pixels;
  BITMAP bitmap{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap)) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
    const HDC dc = GetDC(nullptr);
    if (GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), bgra.data(), &format,
                  DIB_RGB_COLORS) == bitmap.bmHeight) {
      pixels = IconPixels{bitmap.bmWidth, bitmap.bmHeight, std::move(bgra)};
    }
    ReleaseDC(nullptr, dc);
  }
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
  if (info.hbmMask)
    DeleteObject(info.hbmMask);
  return pixels;
}

TEST_F(WindowHookTest, TheClassIconComesFromTheIconResourceUntilTheTeardown) {
  const auto defaultLarge = GetClassLongPtrW(hwnd_, GCLP_HICON);
  const auto defaultSmall = GetClassLongPtrW(hwnd_, GCLP_HICONSM);
  // A class without a small icon of its own shows one the system makes from its large icon, and
  // makes anew whenever the large one changes: what comes back is that icon's image, not its
  // handle.
  const IconPixels defaultSmallPixels = PixelsOf(reinterpret_cast<HICON>(defaultSmall));
  ASSERT_GT(defaultSmallPixels.width, 0);
  EXPECT_FALSE(window_->setClassIcon(kMissingResource));
  EXPECT_EQ(GetClassLongPtrW(hwnd_, GCLP_HICON), defaultLarge);
  EXPECT_EQ(GetClassLongPtrW(hwnd_, GCLP_HICONSM), defaultSmall);

  ASSERT_TRUE(window_->setClassIcon(kIconResource));
  const auto large = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICONSM));
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(reinterpret_cast<LONG_PTR>(large), defaultLarge);
  EXPECT_NE(reinterpret_cast<LONG_PTR>(small), defaultSmall);

  // Each is the art of the size the system asked for, pixel for pixel.
  const std::vector<WindowIconImage> art = loadWindowIcons();
  struct Slot {
    HICON icon;
    int width;
    int height;
  };
  for (const Slot& slot :
       {Slot{large, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
        Slot{small, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)}}) {
    const IconPixels pixels = PixelsOf(slot.icon);
    ASSERT_EQ(pixels.width, slot.width);
    ASSERT_EQ(pixels.height, slot.height);
    const WindowIconImage* same = nullptr;
    for (const WindowIconImage& image : art) {
      if (image.width == slot.width && image.height == slot.height)
        same = &image;
    }
    if (!same)
      continue;  // a size the art is not drawn at is the system's scaling of another
    int differing = 0;
    for (size_t i = 0; i < same->pixels.size(); i += 4) {
      const uint8_t* bgra = &pixels.bgra[i];
      const uint8_t* rgba = &same->pixels[i];
      if (bgra[0] != rgba[2] || bgra[1] != rgba[1] || bgra[2] != rgba[0] || bgra[3] != rgba[3])
        differing++;
    }
    EXPECT_EQ(differing, 0) << slot.width << " x " << slot.height;
  }

  // The class outlives the window: its next window finds the icons it had before.
  runWhile([this] { window_->requestClose(); });
  window_ = open();
  ASSERT_NE(window_, nullptr);
  hwnd_ = glfwGetWin32Window(window_->glfwWindow());
  EXPECT_EQ(GetClassLongPtrW(hwnd_, GCLP_HICON), defaultLarge);
  const IconPixels restoredSmall =
      PixelsOf(reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICONSM)));
  EXPECT_EQ(restoredSmall.width, defaultSmallPixels.width);
  EXPECT_EQ(restoredSmall.height, defaultSmallPixels.height);
  EXPECT_EQ(restoredSmall.bgra, defaultSmallPixels.bgra);
}

}  // namespace
