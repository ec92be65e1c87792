#pragma once

// The registered default of every framework parameter: the one place they are written.
// Registration gives them to the host, and the frame pipeline falls back to the same
// values when an effect lacks a parameter, so a missing control behaves like one left
// at its default.
namespace framework_defaults {

constexpr float kMotionMode = 0.0f;  // "No Motion"
constexpr float kMotion = 1.0f;
constexpr float kMotionSens = 0.6f;
constexpr float kMotionDecay = 0.92f;
constexpr float kStudio3D = 0.0f;
constexpr float kDebris = 0.35f;
constexpr float kCollide = 1.0f;
constexpr float kGround = 1.0f;
constexpr float kMaterial = 0.0f;  // "None"
constexpr float kEdgeSmooth = 0.8f;
constexpr float kInertia = 1.0f;
constexpr float kLumaKey = 0.12f;
constexpr float kRenderScale = 0.0f;  // "Auto"
// Half the width of every key's soft edge is a fifth of this: at 0.2 the luma keys keep
// their band of 0.04 on each side of the level.
constexpr float kKeySoftness = 0.2f;

}  // namespace framework_defaults
