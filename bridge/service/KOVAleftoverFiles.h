// KOVAleftoverFiles.h - what a crash leaves in KOVA MS's sender directories, cleared at start.
//
// A service killed while it wrote a message's files may leave a temporary file of a whole-file
// write (FILatomicFile::TemporaryPrefix) in the outgoing or the descriptor directory, or a
// payload whose descriptor was never written. Such a payload was never acknowledged (the
// descriptor comes before the ACK) and KOVA MS never takes it, so it is moved aside into
// "sender/orphans/" for the operator rather than left to block its id. Runs at start, before
// the LLP servers listen, the clean-up thread runs and KOVA MS starts: nobody else writes
// these directories then.
#pragma once

class Configuration;

/// Removes our temporary files from the sender's outgoing and descriptor directories, and moves
/// every payload of the outgoing directory that has neither a descriptor nor a processed
/// descriptor ("<name>.xml") into "sender/orphans/" below the executable's directory (made when
/// missing; a name taken there gets ".1", ".2" and so on), with a level-2 entry each. The
/// directories are read under the configuration lock. Failures are logged (level 1) and the
/// rest goes on; nothing is thrown.
void KOVAclearLeftoverFiles(Configuration& configuration);
