#ifndef ZYL_APPLE_EXPORT_H
#define ZYL_APPLE_EXPORT_H
/* Marks the C entry points of the local desktop session: the only names
 * their objects export (they are compiled with hidden visibility). */
#define ZYL_APPLE_EXPORT __attribute__((visibility("default")))
#endif
