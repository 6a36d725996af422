/*
 * Turns a call's JSON arguments into strings and manifests, or into one error text that names the
 * key and the command. The helpers return bare details, and the argument decoders wrap them once
 * with argument_error_text, so a detail must reach them unwrapped. A manifest may arrive as an
 * object or as an array of places, and decode_manifest picks the reader by the value's type. The
 * CallArguments overload looks for repeated fields first, because the parsed value no longer holds
 * them, and then hands over to the plain overload.
 */
#include "commands/arguments.h"

#include <algorithm>
#include <array>
#include <optional>

#include "library/value_description.h"

namespace corvelle::commands {

namespace {

constexpr const char* kExpectedString = "a string";
constexpr const char* kExpectedManifest = "struct Manifest";
// The array form has places for id, version, exe and zip. A sha256 can be given only in the object
// form, so this is one less than the number of names below.
constexpr std::size_t kManifestArrayLength = 4;
// Must list the same names that manifest_from_object reads: a field left out here could be
// repeated unnoticed, with the last value winning.
constexpr std::array<std::string_view, 5> kManifestFields = {"id", "version", "exe", "zip", "sha256"};

// A non-object argument value has no keys, so every key is missing.
const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  // The pointer leads into args and is good only while args lives unchanged.
  return it == args.end() ? nullptr : &*it;
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

Result<std::string> string_value(const nlohmann::json& value) {
  if (!value.is_string())
    return fail(library::invalid_type_text(library::describe_json_value(value), kExpectedString));
  return value.get<std::string>();
}

// Null counts as no value, so {"version": null} decodes like {} for that field, while a number or
// a boolean still fails.
Result<std::optional<std::string>> optional_string_value(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = TRY(string_value(value));
  return std::optional<std::string>(std::move(text));
}

Result<release::Manifest> manifest_from_object(const nlohmann::json& object) {
  // Members are checked in the object's own (sorted) order. A parsed object
  // holds each member once; repetitions are found in the text (call_text.h).
  release::Manifest manifest;
  // Records presence, not content: {"id": ""} passes, while {} ends in the missing field error.
  bool has_id = false;
  for (const auto& [name, value] : object.items()) {
    std::optional<std::string>* optional_field = nullptr;
    if (name == "id") {
      manifest.id = TRY(string_value(value));
      has_id = true;
      continue;
    }
    if (name == "version") optional_field = &manifest.version;
    if (name == "exe") optional_field = &manifest.exe;
    if (name == "zip") optional_field = &manifest.zip;
    if (name == "sha256") optional_field = &manifest.sha256;
    if (optional_field == nullptr) continue;  // unknown members are ignored
    auto text = TRY(optional_string_value(value));
    *optional_field = std::move(text);
  }
  // Tested after the loop, so a wrong type is reported first: {"exe": 5} complains about the 5,
  // not about the missing id.
  if (!has_id) return fail("missing field `id`");
  return manifest;
}

Result<release::Manifest> manifest_from_array(const nlohmann::json& array) {
  const std::size_t length = array.size();
  // A short array is refused before any element is read, which also keeps the fixed indexes below
  // in range. A long one is refused only after its first four elements decode, so [1, null, null,
  // null, null] reports the 1 and not the length.
  if (length < kManifestArrayLength) {
    return fail("invalid length " + std::to_string(length) + ", expected " + kExpectedManifest + " with " +
                std::to_string(kManifestArrayLength) + " elements");
  }
  release::Manifest manifest;
  manifest.id = TRY(string_value(array[0]));
  const std::array<std::optional<std::string>*, 3> rest = {&manifest.version, &manifest.exe, &manifest.zip};
  // Place 0 is the id, hence the shift by one: i = 2 reads array[3] into zip.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    auto text = TRY(optional_string_value(array[i + 1]));
    *rest[i] = std::move(text);
  }
  if (length > kManifestArrayLength) {
    return fail("invalid length " + std::to_string(length) + ", expected fewer elements in array");
  }
  return manifest;
}

std::optional<std::string> repeated_field_detail(const CallArguments& args, std::string_view key) {
  // A call built from a plain JSON value carries no container list, and so no repetitions to
  // report.
  if (args.containers.empty() || !args.containers.front().is_object) return std::nullopt;
  for (const auto& repeated : args.repeated_members) {
    const TextContainer& object = args.containers[repeated.object];
    // Only objects directly under the arguments count. If the key itself was given twice, both
    // objects match, so a repetition in the first is refused although the value kept the second.
    if (object.parent != 0 || object.key != key) continue;
    if (std::find(kManifestFields.begin(), kManifestFields.end(), repeated.name) == kManifestFields.end())
      continue;
    return "duplicate field `" + repeated.name + "` at line " + std::to_string(repeated.position.line) +
           " column " + std::to_string(repeated.position.column);
  }
  return std::nullopt;
}

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}
}  // namespace

Result<release::Manifest> decode_manifest(const nlohmann::json& value) {
  if (value.is_object()) return manifest_from_object(value);
  if (value.is_array()) return manifest_from_array(value);
  return fail(library::invalid_type_text(library::describe_json_value(value), kExpectedManifest));
}

Result<std::string> decode_string_argument(const nlohmann::json& args, std::string_view command,
                                           std::string_view key) {
  const nlohmann::json* value = find_argument(args, key);
  if (value == nullptr) return fail(argument_error_text(command, key, missing_key_detail(command, key)));
  auto text = string_value(*value);
  // Null ends up here as a wrong type, not as a missing key.
  if (!text) return fail(argument_error_text(command, key, text.error()));
  return text;
}

Result<release::Manifest> decode_manifest_argument(const nlohmann::json& args, std::string_view command,
                                                   std::string_view key) {
  const nlohmann::json* value = find_argument(args, key);
  if (value == nullptr) return fail(argument_error_text(command, key, missing_key_detail(command, key)));
  auto manifest = decode_manifest(*value);
  if (!manifest) return fail(argument_error_text(command, key, manifest.error()));
  return manifest;
}

}  // namespace corvelle::commands

namespace corvelle::commands {

Result<release::Manifest> decode_manifest_argument(const CallArguments& args, std::string_view command,
                                                   std::string_view key) {
  if (find_argument(args.value, key) != nullptr) {
    // Comes before decoding, so a repeated field is reported ahead of a wrong type or a missing
    // id.
    if (auto repeated = repeated_field_detail(args, key))
      return fail(argument_error_text(command, key, *repeated));
  }
  return decode_manifest_argument(args.value, command, key);
}

std::optional<std::string> nested_too_deep_error(const CallArguments& args, std::string_view command) {
  // Only the first cut is reported. With container 2 cut inside 1, and 1 inside 0, the walk below
  // moves from 2 to 1 and stops there, since the parent of 1 is 0.
  const std::optional<std::size_t> cut = first_cut(args);
  if (!cut) return std::nullopt;
  // Named after the argument that holds it: the outermost container below the arguments' own.
  std::size_t argument = *cut;
  while (argument != 0 && args.containers[argument].parent != 0) argument = args.containers[argument].parent;
  std::string key;
  // When the arguments' own container was cut, no argument holds it and the key stays empty.
  if (argument != 0) {
    const TextContainer& holder = args.containers[argument];
    key = args.containers.front().is_object ? holder.key : std::to_string(holder.index);
  }
  return argument_error_text(command, key, nesting_limit_detail(args.containers[*cut]));
}

}  // namespace corvelle::commands
