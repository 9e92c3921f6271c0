/*
 * Turns the words after "publish" into a PublishConfig. ParsePublishArguments gives
 * ParseCommandOptions a callback, which stores one option's value and says whether the option is
 * known and its value usable; the required options are checked afterwards. PublishUsage describes
 * the same options by hand, so its text, the ranges accepted here and the defaults in
 * PublishConfig have to be changed together.
 */
#include "service/publish_config.h"

#include "service/command_options.h"

#include "release/store_layout.h"
#include "service/zstd_compression.h"

namespace {}  // namespace

std::string PublishUsage() {
  return "usage: corvanta-update-service publish --releases DIR --product NAME --branch NAME\n"
         "                                      --from FOLDER [options]\n"
         "\n"
         "Publishes the release in FOLDER (its files and release.json, whose \"version\" names "
         "it)\n"
         "as the branch's new release: stores its files below DIR/.store, named by their SHA-256,\n"
         "with zstd-compressed copies and patches from the files of the branch's last releases,\n"
         "writes its metadata, and then switches the branch to it in one step. The service serves\n"
         "the branch from the store from then on. Run it again after an interruption; it picks up\n"
         "what was already stored.\n"
         "\n"
         "options:\n"
         "  --keep K               make patches from the last K releases of the branch and keep\n"
         "                         their files in the store (default 3)\n"
         "  --level N              zstd level of the compressed copies (default 19)\n"
         "  --patch-level N        zstd level of the patches (default 19)\n"
         "  --patch-window-log N   largest zstd window a patch may need, as a power of two: a\n"
         "                         file whose pair is too large for it gets no patch (default:\n"
         "                         the largest libzstd has, 31 = 2 GiB)\n"
         "  --jobs N               files compressed at the same time (default: one per processor)\n"
         "  --before-switch CMD    run CMD through /bin/sh before the switch, with the metadata's\n"
         "                         path, the product, the branch, the version and the signed\n"
         "                         metadata's path (empty when unsigned) as $1 to $5; the\n"
         "                         branch is not switched unless it exits with status 0\n"
         "  --sign-key FILE        sign the release's metadata with the private key in FILE (made\n"
         "                         by keygen); give it again to sign with several keys. The\n"
         "                         branch's sequence number grows by one with each signing\n"
         "  --expires-days N       the signature expires N days after the signing (default 30);\n"
         "                         sign it again before then with `resign`\n"
         "  --help                 this text\n"
         "\n"
         "exit status: 0 published (or already the branch's release), 1 failed or stopped before\n"
         "the switch, 2 bad arguments, 3 another publish of the branch is running\n";
}

// A slash would make several path parts, "." and ".." lead to another folder, and a zero byte
// would cut the path short in system calls that take C strings. Only whole names are compared, so
// "..a" passes. Publisher::run tests both names again, so a configuration that was not parsed here
// is held to the same rule.
bool IsPublishableName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name != kStoreFolderName &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool ParsePublishArguments(const std::vector<std::string>& arguments,
                           PublishConfig* config,
                           std::string* error) {
  // Text values are written to config even when they are then refused, so config may be used only
  // after the whole parse has succeeded.
  const auto take = [config](const std::string& name, const std::string& value) {
    bool valid = true;
    if (name == "releases") {
      config->releases = value;
      valid = !value.empty();
    } else if (name == "product") {
      config->product = value;
      valid = IsPublishableName(value);
    } else if (name == "branch") {
      config->branch = value;
      valid = IsPublishableName(value);
    } else if (name == "from") {
      config->from = value;
      valid = !value.empty();
    } else if (name == "keep") {
      // With 0 no patches are made and the branch's history holds only the new release.
      valid = ParseIntOption(value, 0, 100, &config->keep);
    } else if (name == "level") {
      valid = ParseIntOption(value, 1, MaxZstdLevel(), &config->level);
    } else if (name == "patch-level") {
      valid = ParseIntOption(value, 1, MaxZstdLevel(), &config->patch_level);
    } else if (name == "patch-window-log") {
      // 0 is not accepted here: in PublishConfig it stands for the largest window libzstd has,
      // which is what leaving the option out gives. The smallest value, 10, is a window of 1 KiB.
      valid = ParseIntOption(value, 10, MaxZstdWindowLog(), &config->patch_window_log);
    } else if (name == "jobs") {
      valid = ParseIntOption(value, 0, 1024, &config->jobs);
    } else if (name == "before-switch") {
      config->before_switch = value;
      valid = !value.empty();
    } else if (name == "sign-key") {
      // Added to the list instead of replacing what is there, so that each use of the option
      // brings one more key.
      config->sign_keys.push_back(value);
      valid = !value.empty();
    } else if (name == "expires-days") {
      valid = ParseIntOption(value, 1, kMaxExpiresDays, &config->expires_days);
    } else {
      return OptionUse::kUnknown;
    }
    return valid ? OptionUse::kTaken : OptionUse::kBadValue;
  };
  if (!ParseCommandOptions(arguments, &config->help, take, error))
    return false;
  // With --help the required options may be missing, so a caller must look at config.help before
  // it uses the other values.
  return config->help || CheckRequiredOptions({{"releases", &config->releases},
                                               {"product", &config->product},
                                               {"branch", &config->branch},
                                               {"from", &config->from}},
                                              error);
}
