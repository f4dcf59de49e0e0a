/* ack_c_builder.h - the reference of the acknowledgement benchmark: a minimal C builder of the same
 * reply, written for the comparison and sharing nothing with the system. */
#ifndef ACK_C_BUILDER_H
#define ACK_C_BUILDER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ACK of the message (its MSH fields found with memchr) in a buffer from malloc, its length in
 * *length; null for a message that does not start with "MSH" and the encoding characters. */
char* ack_c_build(const char* message, size_t size, size_t* length);

#ifdef __cplusplus
}
#endif

#endif
