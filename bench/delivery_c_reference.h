/* delivery_c_reference.h - the reference of the delivery benchmark: a minimal C program that does the
 * delivery thread's work (list, read, send one frame, wait for the ACK, unlink), sharing nothing with
 * the system. */
#ifndef DELIVERY_C_REFERENCE_H
#define DELIVERY_C_REFERENCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connects to 127.0.0.1 on the port, then until no file is left: lists the directory (which ends
 * with "/"), takes the oldest non-empty regular file whose name holds route (earliest birth time,
 * the first listed among equals), reads it whole, sends it as one LLP frame, reads until the
 * answer's 0x1C 0x0D, and unlinks the file. Returns the number of files delivered, -1 on failure. */
int delivery_c_run(const char* directory, const char* route, uint16_t port);

#ifdef __cplusplus
}
#endif

#endif
