// i18n_gen: turns the text data files of assets/i18n into the typed translations tree.
//
//   i18n_gen --out DIR --base en.json [--languages-only] [--namespace NS] [LANG.json ...]
//
// Writes translations.h and the English sources, and translation_languages.cpp with one module per language (named
// after the file's tag, such as pt_BR) and the module registry. --languages-only writes only the language modules
// (for test fixtures), without the registry and with their build functions inside NS. Files whose content is
// unchanged are not rewritten, so the build recompiles only what changed.
#include "emitter.h"
#include "text_tree.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace i18n_gen;
namespace fs = std::filesystem;

nlohmann::ordered_json readJson(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DataError("cannot read the file");
    try {
        return nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw DataError(error.what());
    }
}

void writeIfChanged(const fs::path& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream current;
            current << in.rdbuf();
            if (current.str() == content)
                return;
        }
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            throw DataError("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

int usage() {
    std::cerr << "usage: i18n_gen --out DIR --base en.json [--languages-only] [--namespace NS] [LANG.json ...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path outDir;
    fs::path basePath;
    std::string nameSpace;
    bool languagesOnly = false;
    std::vector<fs::path> languagePaths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            outDir = argv[++i];
        else if (arg == "--base" && i + 1 < argc)
            basePath = argv[++i];
        else if (arg == "--namespace" && i + 1 < argc)
            nameSpace = argv[++i];
        else if (arg == "--languages-only")
            languagesOnly = true;
        else if (arg.starts_with("--"))
            return usage();
        else
            languagePaths.emplace_back(arg);
    }
    if (outDir.empty() || basePath.empty())
        return usage();

    fs::path current = basePath;
    try {
        Member base = parseTree(readJson(basePath));
        checkReferences(base, base);
        Files files;
        if (!languagesOnly)
            emitBase(base, files);
        std::vector<Language> languages;
        for (const fs::path& path : languagePaths) {
            current = path;
            Language language{path.stem().string(), parseTree(readJson(path))};
            checkAgainstBase(language.tree, base);
            checkReferences(language.tree, base);
            languages.push_back(std::move(language));
        }
        emitLanguages(languages, base, nameSpace, !languagesOnly, files);
        fs::create_directories(outDir);
        for (const auto& [name, content] : files)
            writeIfChanged(outDir / name, content);
    } catch (const std::exception& error) {
        std::cerr << "i18n_gen: " << current.string() << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
