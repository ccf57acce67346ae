#pragma once
// The host interface's typeface: four faces of one family, one TrueType
// file each, and which face a weight asks for.
#include <array>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace zyl::host {

enum class TypefaceFace { regular, medium, semibold, bold };

// In registration order.
inline constexpr std::array<TypefaceFace, 4> kTypefaceFaces{TypefaceFace::regular, TypefaceFace::medium,
                                                            TypefaceFace::semibold, TypefaceFace::bold};
inline constexpr std::string_view kTypefaceFamily = "Outfit";

// "Outfit-Regular" … "Outfit-Bold".
std::string_view postScriptName(TypefaceFace face);
// The weight the face is drawn with (400, 500, 600, 700).
int faceWeight(TypefaceFace face);

// Weights on the 100–900 scale: bold from 700, semibold from 600, medium
// from 500, regular below.
TypefaceFace faceForWeight(int weight);

// For each face in order, the first existing "<name>.ttf" in `folders`;
// faces found nowhere are left out.
std::vector<std::filesystem::path> typefaceFiles(
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace zyl::host
