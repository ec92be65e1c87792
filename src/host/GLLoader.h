#pragma once

// Starts the GL entry-point loader once per process; the first answer is final.
bool EnsureGLLoader();

// Whether the entry points the plug-in calls are present in the current process.
bool CoreEntryPointsLoaded();
