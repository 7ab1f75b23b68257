#pragma once

// The pages of this program's own code and constant data. The decoders are linked into the
// program and their code is spread over most of it; once a file's sound is read, the pages the
// decoding touched stay in the process's memory for its whole life unless given back.

namespace parlowen {

// Unmaps the program's code and read-only data pages that are still exactly as in the program
// file, so that the system may take them back; any page used again is mapped again from the file
// on its next use, as at start-up. Pages the process has changed (relocated data, a debugger's
// breakpoints) and all writable data are left alone. Never fails: does nothing where the pages
// cannot be examined. Safe while other threads run.
void release_program_code_pages();

// How many pages of the program's code and read-only data are mapped in this process (for tests
// and measurements); -1 when unknown.
long mapped_program_code_pages();

} // namespace parlowen
