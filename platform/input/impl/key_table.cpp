#include "platform/input/impl/key_table.hpp"

#include "platform/input/key_codes.hpp"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <array>

namespace zyl::platform::keys {
namespace {

struct Entry {
  std::uint16_t virtualKey;
  Key key;
};

// Every key the remote-input tables can name, by its position on the
// keyboard: the ISO section key is the key left of Z, Help stands where
// Insert is and keypad Clear where Num Lock is.
constexpr std::array<Entry, 107> kKeys{{
    {0x00, {KEY_A, XK_a}},           {0x01, {KEY_S, XK_s}},           {0x02, {KEY_D, XK_d}},
    {0x03, {KEY_F, XK_f}},           {0x04, {KEY_H, XK_h}},           {0x05, {KEY_G, XK_g}},
    {0x06, {KEY_Z, XK_z}},           {0x07, {KEY_X, XK_x}},           {0x08, {KEY_C, XK_c}},
    {0x09, {KEY_V, XK_v}},           {0x0A, {KEY_102ND, XK_less}},    {0x0B, {KEY_B, XK_b}},
    {0x0C, {KEY_Q, XK_q}},           {0x0D, {KEY_W, XK_w}},           {0x0E, {KEY_E, XK_e}},
    {0x0F, {KEY_R, XK_r}},           {0x10, {KEY_Y, XK_y}},           {0x11, {KEY_T, XK_t}},
    {0x12, {KEY_1, XK_1}},           {0x13, {KEY_2, XK_2}},           {0x14, {KEY_3, XK_3}},
    {0x15, {KEY_4, XK_4}},           {0x16, {KEY_6, XK_6}},           {0x17, {KEY_5, XK_5}},
    {0x18, {KEY_EQUAL, XK_equal}},   {0x19, {KEY_9, XK_9}},           {0x1A, {KEY_7, XK_7}},
    {0x1B, {KEY_MINUS, XK_minus}},   {0x1C, {KEY_8, XK_8}},           {0x1D, {KEY_0, XK_0}},
    {0x1E, {KEY_RIGHTBRACE, XK_bracketright}}, {0x1F, {KEY_O, XK_o}}, {0x20, {KEY_U, XK_u}},
    {0x21, {KEY_LEFTBRACE, XK_bracketleft}},   {0x22, {KEY_I, XK_i}}, {0x23, {KEY_P, XK_p}},
    {0x24, {KEY_ENTER, XK_Return}},  {0x25, {KEY_L, XK_l}},           {0x26, {KEY_J, XK_j}},
    {0x27, {KEY_APOSTROPHE, XK_apostrophe}},   {0x28, {KEY_K, XK_k}}, {0x29, {KEY_SEMICOLON, XK_semicolon}},
    {0x2A, {KEY_BACKSLASH, XK_backslash}},     {0x2B, {KEY_COMMA, XK_comma}},
    {0x2C, {KEY_SLASH, XK_slash}},   {0x2D, {KEY_N, XK_n}},           {0x2E, {KEY_M, XK_m}},
    {0x2F, {KEY_DOT, XK_period}},    {0x30, {KEY_TAB, XK_Tab}},       {0x31, {KEY_SPACE, XK_space}},
    {0x32, {KEY_GRAVE, XK_grave}},   {0x33, {KEY_BACKSPACE, XK_BackSpace}},
    {0x35, {KEY_ESC, XK_Escape}},    {0x36, {KEY_RIGHTMETA, XK_Super_R}},
    {0x37, {KEY_LEFTMETA, XK_Super_L}},        {0x38, {KEY_LEFTSHIFT, XK_Shift_L}},
    {0x39, {KEY_CAPSLOCK, XK_Caps_Lock}},      {0x3A, {KEY_LEFTALT, XK_Alt_L}},
    {0x3B, {KEY_LEFTCTRL, XK_Control_L}},      {0x3C, {KEY_RIGHTSHIFT, XK_Shift_R}},
    {0x3D, {KEY_RIGHTALT, XK_Alt_R}},          {0x3E, {KEY_RIGHTCTRL, XK_Control_R}},
    {0x41, {KEY_KPDOT, XK_KP_Decimal}},        {0x43, {KEY_KPASTERISK, XK_KP_Multiply}},
    {0x45, {KEY_KPPLUS, XK_KP_Add}},           {0x47, {KEY_NUMLOCK, XK_Num_Lock}},
    {0x4B, {KEY_KPSLASH, XK_KP_Divide}},       {0x4C, {KEY_KPENTER, XK_KP_Enter}},
    {0x4E, {KEY_KPMINUS, XK_KP_Subtract}},     {0x51, {KEY_KPEQUAL, XK_KP_Equal}},
    {0x52, {KEY_KP0, XK_KP_0}},      {0x53, {KEY_KP1, XK_KP_1}},      {0x54, {KEY_KP2, XK_KP_2}},
    {0x55, {KEY_KP3, XK_KP_3}},      {0x56, {KEY_KP4, XK_KP_4}},      {0x57, {KEY_KP5, XK_KP_5}},
    {0x58, {KEY_KP6, XK_KP_6}},      {0x59, {KEY_KP7, XK_KP_7}},      {0x5B, {KEY_KP8, XK_KP_8}},
    {0x5C, {KEY_KP9, XK_KP_9}},      {0x60, {KEY_F5, XK_F5}},         {0x61, {KEY_F6, XK_F6}},
    {0x62, {KEY_F7, XK_F7}},         {0x63, {KEY_F3, XK_F3}},         {0x64, {KEY_F8, XK_F8}},
    {0x65, {KEY_F9, XK_F9}},         {0x67, {KEY_F11, XK_F11}},       {0x69, {KEY_F13, XK_F13}},
    {0x6A, {KEY_F16, XK_F16}},       {0x6B, {KEY_F14, XK_F14}},       {0x6D, {KEY_F10, XK_F10}},
    {0x6E, {KEY_COMPOSE, XK_Menu}},  {0x6F, {KEY_F12, XK_F12}},       {0x71, {KEY_F15, XK_F15}},
    {0x72, {KEY_INSERT, XK_Insert}}, {0x73, {KEY_HOME, XK_Home}},     {0x74, {KEY_PAGEUP, XK_Prior}},
    {0x75, {KEY_DELETE, XK_Delete}}, {0x76, {KEY_F4, XK_F4}},         {0x77, {KEY_END, XK_End}},
    {0x78, {KEY_F2, XK_F2}},         {0x79, {KEY_PAGEDOWN, XK_Next}}, {0x7A, {KEY_F1, XK_F1}},
    {0x7B, {KEY_LEFT, XK_Left}},     {0x7C, {KEY_RIGHT, XK_Right}},   {0x7D, {KEY_DOWN, XK_Down}},
    {0x7E, {KEY_UP, XK_Up}},
}};

}  // namespace

std::optional<Key> find(std::uint16_t virtualKeyCode) {
  for (const auto& entry : kKeys) {
    if (entry.virtualKey == virtualKeyCode) return entry.key;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> virtualKeyCode(std::uint16_t evdev) {
  for (const auto& entry : kKeys) {
    if (entry.key.evdev == evdev) return entry.virtualKey;
  }
  return std::nullopt;
}

}  // namespace zyl::platform::keys
