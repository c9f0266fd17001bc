// A folder this process really cannot write, for a forked child (a death
// test) that checks what the engine does there. Permission bits stop writes
// only for a user without root's override, so a root process first gives up
// root for the unprivileged user "nobody"; the change lasts for the process,
// which is why only a child may ask for it.
#pragma once
#include <filesystem>
#include <initializer_list>

// Makes `folder` (inside `root`, which stays readable for the new user)
// read-only and checks that a file can no longer be made in it: true when
// that holds. Files already open (the debug log) stay writable, and so do the
// folder's files named in `writableFiles`, though none can be added,
// renamed or removed.
bool enterReadOnlyFolder(const std::filesystem::path& root, const std::filesystem::path& folder,
                         std::initializer_list<const char*> writableFiles = {});

// Gives the folder back its write permission (from the parent, once the child ended).
void leaveReadOnlyFolder(const std::filesystem::path& folder);
