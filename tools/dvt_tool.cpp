// dvt_tool: makes texture images (".dvt") from pictures and reads them back.
//
//   dvt_tool encipher <picture> <texture.dvt>
//   dvt_tool decipher <texture.dvt> <picture>
//   dvt_tool check <texture.dvt>...
//
// "encipher" takes the picture file's bytes as they are (any format the
// application decodes: PNG keeps alpha, JPEG is smaller) and enciphers them;
// "decipher" writes the original picture file back. Both refuse input that
// does not decode as a picture, so no unreadable texture is ever made.
// "check" tells for each file whether it loads as a texture image.
// Exit status: 0 done, 1 a file failed, 2 wrong usage.

#include <cstdio>
#include <string>
#include <vector>

#include "pixel/textures.h"
#include "platform/files/image_codec.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: dvt_tool encipher <picture> <texture.dvt>\n"
                 "       dvt_tool decipher <texture.dvt> <picture>\n"
                 "       dvt_tool check <texture.dvt>...\n");
    return 2;
}

int Failed(const std::string& what)
{
    std::fprintf(stderr, "dvt_tool: %s\n", what.c_str());
    return 1;
}

// Reads a file and checks that its bytes (after `transform`) decode as a picture.
template <class Transform>
bool ReadPicture(const std::string& fileName, Transform transform, std::vector<uint8_t>& plain,
                 platform::TBitmap& picture, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(fileName, bytes, &error)) return false;
    plain = transform(bytes);
    if (!platform::DecodeImage(plain, picture, &error)) {
        error = "\"" + fileName + "\": " + error;
        return false;
    }
    return true;
}

int Encipher(const std::string& input, const std::string& output)
{
    std::vector<uint8_t> plain;
    platform::TBitmap picture;
    std::string error;
    if (!ReadPicture(
            input, [](const std::vector<uint8_t>& b) { return b; }, plain, picture, error))
        return Failed(error);
    if (!platform::WriteFileBytes(output, pixel::DvtEncipher(plain), &error)) return Failed(error);
    std::printf("%s: %d x %d\n", output.c_str(), picture.Width(), picture.Height());
    return 0;
}

int Decipher(const std::string& input, const std::string& output)
{
    std::vector<uint8_t> plain;
    platform::TBitmap picture;
    std::string error;
    if (!ReadPicture(
            input, [](const std::vector<uint8_t>& b) { return pixel::DvtDecipher(b); }, plain, picture, error))
        return Failed(error);
    if (!platform::WriteFileBytes(output, plain, &error)) return Failed(error);
    std::printf("%s: %d x %d\n", output.c_str(), picture.Width(), picture.Height());
    return 0;
}

int Check(int count, char** files)
{
    int status = 0;
    for (int i = 0; i < count; ++i) {
        platform::TBitmap picture;
        std::string error;
        if (pixel::LoadDVT(files[i], picture, &error)) {
            std::printf("%s: %d x %d\n", files[i], picture.Width(), picture.Height());
        } else {
            std::printf("%s: not a texture image (%s)\n", files[i], error.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "encipher" && argc == 4) return Encipher(argv[2], argv[3]);
    if (command == "decipher" && argc == 4) return Decipher(argv[2], argv[3]);
    if (command == "check" && argc >= 3) return Check(argc - 2, argv + 2);
    return Usage();
}
