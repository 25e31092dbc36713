// velko-resolve-grant: run by the build to turn the permission manifests and
// the access grant into the compiled-in tables.
//
//   velko-resolve-grant --core-plugins FILE [--manifest FILE]... --grant FILE
//                       [--set NAME=VALUE]... --output FILE [--manifests-dir DIR]
//
// A reference that names nothing, a malformed file or a missing setting stops
// the build with a message naming the file and the reference.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "resolver.h"

namespace {

using namespace velko::resolver;

// Opened in binary mode so the bytes arrive unchanged on every build host. An empty file is not an
// error here: it gives an empty string, which read_json then reports as invalid JSON.
Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read `" + path + "`");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<Json> read_json(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::unexpected(text.error());
  // With exceptions turned off, a syntax error comes back as a discarded value, so the check below
  // is the only place where malformed text is noticed.
  Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::unexpected("`" + path + "` is not valid JSON");
  return doc;
}

// Written through a temporary file, so an interrupted build leaves no half file.
Result<void> write_file(const std::filesystem::path& path, const std::string& text) {
  // The temporary file sits beside the target, so the rename stays within one directory. The
  // directory must already exist, since nothing here creates it.
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    // The inner block closes the stream before the rename. The explicit flush brings out write
    // errors, such as a full disk, while the old target is still untouched.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return std::unexpected("cannot write `" + temporary.string() + "`");
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) return std::unexpected("cannot write `" + path.string() + "`: " + error.message());
  return {};
}

// An empty string means the option was not given. Only `grant` and `output` are required; an empty
// `core_plugins` skips the plugin list and an empty `manifests_dir` skips the JSON copies.
struct Options {
  std::string core_plugins;
  std::vector<std::string> manifests;
  std::string grant;
  std::map<std::string, std::string> settings;
  std::string output;
  std::string manifests_dir;
};

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Every option takes a value, so this is checked before the flag is recognised: an unknown
    // flag in last place is reported as lacking its value.
    if (i + 1 >= argc) return std::unexpected("`" + std::string(flag) + "` needs a value");
    const std::string value = argv[++i];
    if (flag == "--core-plugins") {
      options.core_plugins = value;
    } else if (flag == "--manifest") {
      options.manifests.push_back(value);
    } else if (flag == "--grant") {
      options.grant = value;
    } else if (flag == "--output") {
      options.output = value;
    } else if (flag == "--manifests-dir") {
      options.manifests_dir = value;
    } else if (flag == "--set") {
      // Splits at the first "=", so "HOST=a=b" sets HOST to "a=b". A repeated name keeps the last
      // value, whereas a repeated --manifest adds another file.
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) return std::unexpected("`--set " + value + "`: expected NAME=VALUE");
      options.settings[value.substr(0, equals)] = value.substr(equals + 1);
    } else {
      return std::unexpected("unknown option `" + std::string(flag) + "`");
    }
  }
  if (options.grant.empty() || options.output.empty()) {
    return std::unexpected(std::string("--grant and --output are required"));
  }
  return options;
}

Result<void> run(const Options& options) {
  Catalogue catalogue;
  // The key is copied first because the manifest is moved into the map, and the error text still
  // needs it. Plugin manifests are added before the --manifest files, so on a clash between the
  // two the message names the --manifest file.
  const auto add = [&](Manifest manifest, const std::string& source) -> Result<void> {
    const std::string key = manifest.key;
    if (!catalogue.emplace(key, std::move(manifest)).second) {
      return std::unexpected(source + ": a second manifest keyed `" + key + "`");
    }
    return {};
  };

  if (!options.core_plugins.empty()) {
    auto doc = read_json(options.core_plugins);
    if (!doc) return std::unexpected(doc.error());
    auto plugins = core_plugin_manifests(*doc);
    if (!plugins) return std::unexpected(options.core_plugins + ": " + plugins.error());
    for (auto& manifest : *plugins) {
      if (!options.manifests_dir.empty()) {
        // The framework's plugin manifests as data files, for reading and review.
        std::string name = manifest.key;
        // Keys contain ":", which some file systems refuse in names: "core:window" is written as
        // "core-window.json".
        std::ranges::replace(name, ':', '-');
        const auto written = write_file(std::filesystem::path(options.manifests_dir) / (name + ".json"),
                                        manifest_to_json(manifest).dump(2) + "\n");
        if (!written) return written;
      }
      // Must come after the copy is written, because it moves the manifest away.
      if (auto added = add(std::move(manifest), options.core_plugins); !added) return added;
    }
  }
  for (const auto& path : options.manifests) {
    auto doc = read_json(path);
    if (!doc) return std::unexpected(doc.error());
    auto manifest = manifest_from_json(*doc, path);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto added = add(std::move(*manifest), path); !added) return added;
  }

  auto doc = read_json(options.grant);
  if (!doc) return std::unexpected(doc.error());
  auto grant = grant_from_json(*doc, options.settings);
  if (!grant) return std::unexpected(options.grant + ": " + grant.error());
  auto tables = resolve(catalogue, *grant);
  if (!tables) return std::unexpected(options.grant + ": " + tables.error());
  // The output is the last thing written, so a failure in any earlier step leaves the previous
  // output file as it was.
  return write_file(options.output, write_source(catalogue, *tables));
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "velko-resolve-grant: " << options.error() << "\n";
    // Exit code 64 marks a bad command line; 1 marks a failure while reading, resolving or
    // writing.
    return 64;
  }
  if (auto done = run(*options); !done) {
    std::cerr << "velko-resolve-grant: error: " << done.error() << "\n";
    return 1;
  }
  return 0;
}
