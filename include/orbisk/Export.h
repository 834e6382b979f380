#pragma once

// Marks the classes and functions that the shared library exports; everything else is hidden.
#if defined(_WIN32)
#if defined(ORBISK_BUILDING_LIBRARY)
#define ORBISK_API __declspec(dllexport)
#else
#define ORBISK_API __declspec(dllimport)
#endif
#else
#define ORBISK_API __attribute__((visibility("default")))
#endif
