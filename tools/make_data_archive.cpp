// make_data_archive <archive.zip> <folder>...: packs the data archive that the
// application installs on first start. Every file and folder under each given
// folder goes in under its path relative to that folder (each folder holds the
// top folder "Corvanta QX/"); later folders add to earlier ones and a file
// given twice is refused. Entries are sorted and carry one fixed time, so the
// same sources always give the same archive.
// Exit status: 0 done, 1 a file could not be read or the archive written,
// 2 wrong usage.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/files/zip_archive.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_data_archive <archive.zip> <folder>...\n");
        return 2;
    }
    std::map<std::string, platform::TZipEntry> entries;  // sorted by name
    for (int i = 2; i < argc; ++i) {
        const fs::path root = argv[i];
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string name = fs::relative(it->path(), root).generic_string();
            if (it->is_directory()) {
                entries.emplace(name + "/", platform::TZipEntry{name + "/", "", false});
                continue;
            }
            if (!it->is_regular_file() || name.ends_with(".stamp")) continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream data;
            data << in.rdbuf();
            if (!in) {
                std::fprintf(stderr, "make_data_archive: cannot read %s\n", it->path().c_str());
                return 1;
            }
            if (!entries.emplace(name, platform::TZipEntry{name, data.str(), false}).second) {
                std::fprintf(stderr, "make_data_archive: %s is given twice\n", name.c_str());
                return 1;
            }
        }
        if (ec) {
            std::fprintf(stderr, "make_data_archive: cannot list %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    std::vector<platform::TZipEntry> sorted;
    for (auto& [name, entry] : entries) sorted.push_back(std::move(entry));
    std::string error;
    if (!platform::WriteZipArchive(argv[1], sorted, &error)) {
        std::fprintf(stderr, "make_data_archive: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
