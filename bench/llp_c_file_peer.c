/* llp_c_file_peer.c - the minimal C epoll ACK server, writing a message's two files first. */
#define _GNU_SOURCE
#include "llp_c_file_peer.h"

#include "llp_c_peer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Makes the ACK server of llp_c_peer.h do disk work first: llp_c_file_server_start passes it
   hand_over, which runs before the acknowledgement of each frame, stores a numbered payload and
   descriptor through write_new and then syncs both directories. */
enum { PATH_SIZE = 4096 };

static const char descriptor_text[] = "<fileDescriptor>\n\t<recordId>1</recordId>\n</fileDescriptor>\n";

struct file_work {
    char outgoing[PATH_SIZE];
    char descriptors[PATH_SIZE];
    unsigned long next_id;
};

/* Writes the bytes to a temporary file in the directory, syncs it and links it under the name. */
static void write_new(const char* directory, const char* name, const char* bytes, size_t count) {
    char temporary[PATH_SIZE];
    char final_path[PATH_SIZE];
    snprintf(temporary, sizeof temporary, "%s/.tmp-XXXXXX", directory);
    snprintf(final_path, sizeof final_path, "%s/%s", directory, name);
    /* Replaces the X's in place, so the calls below use the name really created. */
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    /* The final name appears only after the content is synced, and link fails if that name exists,
       so a file already there is kept. */
    if (write(fd, bytes, count) == (ssize_t)count && fsync(fd) == 0) {
        (void)link(temporary, final_path);
    }
    close(fd);
    unlink(temporary);
}

/* Syncing a file does not by itself make its directory entry durable, so the directory is synced
   too. */
static void sync_directory(const char* directory) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static void hand_over(void* context) {
    struct file_work* work = context;
    char name[64];
    /* The server is started with one thread, so the counter needs no lock. */
    const unsigned long id = ++work->next_id;
    snprintf(name, sizeof name, "Local.%lu", id);
    write_new(work->outgoing, name, llp_c_message + 1, strlen(llp_c_message) - 3);
    snprintf(name, sizeof name, "Local.%lu.xml", id);
    write_new(work->descriptors, name, descriptor_text, sizeof descriptor_text - 1);
    sync_directory(work->outgoing);
    sync_directory(work->descriptors);
}

uint16_t llp_c_file_server_start(const char* directory) {
    struct file_work* work = calloc(1, sizeof *work);
    /* The 64 spare bytes cover "/descriptors/", the longest name and the ending zero: 13 + 30 + 1
       = 44. */
    if (!work || strlen(directory) >= PATH_SIZE - 64) {
        return 0;
    }
    snprintf(work->outgoing, sizeof work->outgoing, "%s/outgoing", directory);
    snprintf(work->descriptors, sizeof work->descriptors, "%s/descriptors", directory);
    return llp_c_server_start_with(1, hand_over, work);
}
