/*
 * Maps weights to the four faces, faces to file names, and file names to the files found on disk.
 * typefaceFiles builds each name from postScriptName, so the strings there must match the font
 * files' names exactly, including the capital S in SemiBold.
 */
#include "stream-host/window/rules/typeface.hpp"

#include <string>

namespace zyl::host {

std::string_view postScriptName(TypefaceFace face) {
  switch (face) {
    case TypefaceFace::regular: return "Outfit-Regular";
    case TypefaceFace::medium: return "Outfit-Medium";
    case TypefaceFace::semibold: return "Outfit-SemiBold";
    case TypefaceFace::bold: return "Outfit-Bold";
  }
  // Reached just for a value outside the enumerators, which a cast can produce; it falls back to
  // regular, as faceWeight does.
  return "Outfit-Regular";
}

int faceWeight(TypefaceFace face) {
  switch (face) {
    case TypefaceFace::regular: return 400;
    case TypefaceFace::medium: return 500;
    case TypefaceFace::semibold: return 600;
    case TypefaceFace::bold: return 700;
  }
  return 400;
}

TypefaceFace faceForWeight(int weight) {
  // The highest threshold is tested first: 650 fails 700 and stops at 600, semibold.
  if (weight >= 700) return TypefaceFace::bold;
  if (weight >= 600) return TypefaceFace::semibold;
  if (weight >= 500) return TypefaceFace::medium;
  return TypefaceFace::regular;
}

std::vector<std::filesystem::path> typefaceFiles(
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  std::vector<std::filesystem::path> files;
  for (const auto face : kTypefaceFaces) {
    const auto name = std::string(postScriptName(face)) + ".ttf";
    for (const auto& folder : folders) {
      if (folder.empty()) continue;
      if (auto candidate = folder / name; exists(candidate)) {
        files.push_back(std::move(candidate));
        // The first folder holding the face wins, so a face is never listed twice.
        break;
      }
    }
  }
  return files;
}

}  // namespace zyl::host
