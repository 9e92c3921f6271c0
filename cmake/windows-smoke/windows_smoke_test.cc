// Checks under Wine that each library of the Windows build links and does its work: Boost
// (filesystem, thread, date_time, Asio over Winsock), gflags, RapidJSON, libpng, FreeType, GLFW
// with GLEW in an OpenGL context, and libcurl over OpenSSL against a local HTTPS server.
// scripts/windows-smoke sets the CORVANTA_SMOKE_* variables: the server's URL, its CA file, the
// body it serves, and a font file.

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/thread.hpp>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <curl/curl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gflags/gflags.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The default of 1 differs from the 7 that the test passes, so a flag that was not parsed is
// noticed.
DEFINE_int32(smoke_count, 1, "parsed from a made-up command line by the gflags check");

namespace {

// An unset variable gives an empty string, because a std::string must not be built from a null
// pointer.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(Boost, FilesystemThreadAndDateTime) {
  namespace fs = boost::filesystem;
  // unique_path() replaces each % with a random hexadecimal digit, so runs that share the
  // temporary folder do not collide.
  const fs::path dir = fs::temp_directory_path() / fs::unique_path("corvanta-smoke-%%%%%%%%");
  ASSERT_TRUE(fs::create_directories(dir));
  const fs::path file = dir / "file.txt";
  { fs::ofstream(file) << "12345"; }
  std::uintmax_t size = 0;
  boost::thread reader([&] { size = fs::file_size(file); });
  // After join() the thread's write to size is visible here, so the plain variable needs no lock.
  reader.join();
  EXPECT_EQ(size, 5u);
  fs::remove_all(dir);
  EXPECT_FALSE(fs::exists(dir));

  // 2024 is a leap year, so the day after 28 February must be the 29th, not 1 March.
  const boost::gregorian::date leap_day =
      boost::gregorian::date(2024, 2, 28) + boost::gregorian::days(1);
  EXPECT_EQ(boost::gregorian::to_iso_extended_string(leap_day), "2024-02-29");
}

TEST(Boost, AsioOverLoopback) {
  namespace asio = boost::asio;
  asio::io_context io;
  // Port 0 lets the system choose a free port. This constructor also binds and listens, so
  // local_endpoint() can report the chosen port to the client.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket client(io);
  // The listening socket's queue completes the connection, so a single thread can connect first
  // and accept afterwards without blocking forever.
  client.connect(acceptor.local_endpoint());
  asio::ip::tcp::socket server = acceptor.accept();
  asio::write(client, asio::buffer(std::string("ping")));
  char received[4];
  // read() returns once all four bytes are filled. They carry no terminator, hence the explicit
  // length in the comparison.
  asio::read(server, asio::buffer(received));
  EXPECT_EQ(std::string(received, sizeof received), "ping");
}

TEST(Gflags, ParsesCommandLine) {
  // gflags takes a char**, so the arguments are writable arrays rather than string literals.
  char program[] = "smoke";
  char flag[] = "--smoke_count=7";
  char* args[] = {program, flag, nullptr};
  int argc = 2;
  char** argv = args;
  gflags::ParseCommandLineFlags(&argc, &argv, /*remove_flags=*/true);
  EXPECT_EQ(FLAGS_smoke_count, 7);
  // Removing the parsed flag leaves the program name alone, so the count drops from 2 to 1.
  EXPECT_EQ(argc, 1);
}

TEST(RapidJson, ParsesDocument) {
  rapidjson::Document document;
  document.Parse(R"({"files": [{"path": "lib/Corvanta.exe", "size": 3}]})");
  // Stops the test here on a parse error, since the member lookups below need a complete object.
  ASSERT_FALSE(document.HasParseError());
  EXPECT_STREQ(document["files"][0]["path"].GetString(), "lib/Corvanta.exe");
  EXPECT_EQ(document["files"][0]["size"].GetInt(), 3);
}

// 2 x 2 RGBA, 8 bits: red, green / half-transparent blue, transparent white.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x74, 0xc3, 0xff, 0xff, 0xff, 0x19, 0x00, 0x46, 0x4e,
    0x08, 0x79, 0x02, 0x79, 0x7e, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
    0x42, 0x60, 0x82};

TEST(Png, DecodesImage) {
  // Compares the version of the linked library with that of the header used for compiling.
  EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(PNG_LIBPNG_VER));
  png_image image{};
  // libpng's simplified API needs a zeroed structure with its version set before reading begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, kPng, sizeof kPng)) << image.message;
  ASSERT_EQ(image.width, 2u);
  ASSERT_EQ(image.height, 2u);
  // Set after the header is read, because that step fills in the file's own format. PNG_IMAGE_SIZE
  // depends on it: 2 x 2 pixels of 4 bytes make 16.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  const std::vector<unsigned char> expected = {255, 0,   0,   255, 0,   255, 0,   255,
                                               0,   0,   255, 128, 255, 255, 255, 0};
  EXPECT_EQ(pixels, expected);
}

TEST(Freetype, LoadsFontAndRendersGlyph) {
  const std::string font = Env("CORVANTA_SMOKE_FONT");
  ASSERT_FALSE(font.empty()) << "CORVANTA_SMOKE_FONT names a DejaVu Sans file";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0) << font;
  EXPECT_STREQ(face->family_name, "DejaVu Sans");
  // A width of 0 means the same as the height, so the glyph is rendered at 32 by 32 pixels per em.
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  EXPECT_GT(bitmap.width, 10u);
  EXPECT_GT(bitmap.rows, 10u);
  int full_pixels = 0;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    for (unsigned column = 0; column < bitmap.width; ++column) {
      // Rows are pitch bytes apart, which may be more than the width. Each byte is a coverage
      // value, and 255 marks a pixel wholly inside the letter.
      full_pixels += bitmap.buffer[row * bitmap.pitch + column] == 255;
    }
  }
  EXPECT_GT(full_pixels, 0);
  // The face goes first, because closing the library also destroys the faces it still owns.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(Glfw, OpenGlContextWithGlew) {
  glfwSetErrorCallback(
      [](int code, const char* text) { std::printf("GLFW error %d: %s\n", code, text); });
  ASSERT_EQ(glfwInit(), GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(64, 64, "Corvanta smoke", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // glewInit() looks up the OpenGL functions through the current context, so the context must be
  // made current before it.
  glfwMakeContextCurrent(window);
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  const GLubyte* renderer = glGetString(GL_RENDERER);
  ASSERT_NE(renderer, nullptr);
  std::printf("GL_RENDERER: %s\nGL_VERSION: %s\n", reinterpret_cast<const char*>(renderer),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));

  int width = 0, height = 0;
  // The framebuffer is measured in pixels and can differ from the 64 x 64 window on a scaled
  // display.
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char pixel[4] = {};
  // Reads the centre pixel of the back buffer, with no swap needed. The clear colour 1, 0, 0, 1
  // comes back as the bytes 255, 0, 0, 255.
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_THAT(pixel, ::testing::ElementsAre(255, 0, 0, 255));

  glfwDestroyWindow(window);
  glfwTerminate();
}

TEST(Curl, VersionInfo) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  std::printf("libcurl %s, %s, zlib %s\n", info->version, info->ssl_version,
              info->libz_version ? info->libz_version : "none");
  EXPECT_THAT(info->ssl_version, ::testing::StartsWith("OpenSSL/3.0"));
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any number other
// than size * count would make it abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One GET on a new handle, so that no connection (and no verification) carries over.
CURLcode Get(const std::string& url, const char* ca_file, std::string& body, long& status) {
  CURL* curl = curl_easy_init();
  // Starts zeroed, so the message printed below is an empty string if libcurl writes no details.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // With a null ca_file the handle keeps libcurl's default trust settings, which the second HTTPS
  // request relies on.
  if (ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  const CURLcode result = curl_easy_perform(curl);
  // Must be read before the cleanup frees the handle; the code is 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) std::printf("curl: %s: %s\n", curl_easy_strerror(result), error);
  curl_easy_cleanup(curl);
  return result;
}

TEST(Curl, HttpsGetThroughOpenSsl) {
  const std::string url = Env("CORVANTA_SMOKE_URL");
  const std::string ca_file = Env("CORVANTA_SMOKE_CA");
  const std::string expected_body = Env("CORVANTA_SMOKE_BODY");
  ASSERT_FALSE(url.empty() || ca_file.empty() || expected_body.empty())
      << "CORVANTA_SMOKE_URL, CORVANTA_SMOKE_CA and CORVANTA_SMOKE_BODY describe the test server";
  // Runs before the first easy handle is created and is paired with the global cleanup at the end.
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);

  std::string body;
  long status = 0;
  ASSERT_EQ(Get(url, ca_file.c_str(), body, status), CURLE_OK);
  EXPECT_EQ(status, 200);
  // The served body ends with a newline that the environment variable does not contain.
  EXPECT_EQ(body, expected_body + "\n");

  // Without the test CA nothing trusts the server's certificate: verification is on, and the
  // build has no CA bundle of its own.
  body.clear();
  EXPECT_EQ(Get(url, nullptr, body, status), CURLE_PEER_FAILED_VERIFICATION);
  // The handshake fails before a request is sent, so no byte reaches Append().
  EXPECT_EQ(body, "");
  curl_global_cleanup();
}

}  // namespace

// Initialises GoogleTest as well, and removes the flags both libraries recognise from the
// arguments.
int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
