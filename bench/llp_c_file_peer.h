/* llp_c_file_peer.h - a reference of the LLP server benchmark: a minimal C epoll ACK server that does
 * the file work of a message before each acknowledgement, written for the comparison and sharing
 * nothing with the system. */
#ifndef LLP_C_FILE_PEER_H
#define LLP_C_FILE_PEER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the minimal C ACK server of llp_c_peer.h on one thread, on 127.0.0.1 on a port the system
 * chooses. For each frame that ends it first writes a payload into <directory>/outgoing and a
 * descriptor into <directory>/descriptors (each to a temporary file, synced, then linked under its
 * final name without replacing one) and syncs both directories. The two directories must exist.
 * Returns the port, 0 on failure. */
uint16_t llp_c_file_server_start(const char* directory);

#ifdef __cplusplus
}
#endif

#endif
