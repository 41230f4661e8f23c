// The "meminfo" report of the zones and the hunk.
#include "core/memory.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/hunk_local.h"
#include "core/zone_local.h"

#include <cstdio>

// Prints how the zones and the hunk are being used, without changing either. Com_MemInfo_f first
// walks the block lists, adding up sizes by tag and checking the main zone's links, and prints its
// totals afterwards. Error lines and the optional block listing therefore come before the summary.
// The hunk figures are read from the shared records of its low and high ends.
static void PrintBytes(const char *label, int bytes) {
  // A megabyte is 1048576 bytes here, so 1572864 prints as 1.50 MB.
  Com_Print("%9i bytes (%6.2f MB) %s\n", bytes, bytes / 1048576.0f, label);
}

static void PrintEnd(const char *name, const hunkEnd_t *end) {
  char label[64];
  snprintf(label, sizeof(label), "%s mark", name);
  PrintBytes(label, end->mark);
  snprintf(label, sizeof(label), "%s permanent", name);
  PrintBytes(label, end->permanent);
  // Equal values mean that no temporary memory is held at this end, so the line is left out.
  if (end->temp != end->permanent) {
    snprintf(label, sizeof(label), "%s temp", name);
    PrintBytes(label, end->temp);
  }
  snprintf(label, sizeof(label), "%s tempHighwater", name);
  PrintBytes(label, end->tempHighwater);
}

void Com_MemInfo_f(void) {
  int zoneBytes = 0, zoneBlocks = 0, botlibBytes = 0, rendererBytes = 0, smallBytes = 0;

  if (mainzone) {
    // Any extra argument to the command turns on the listing of single blocks.
    bool listBlocks = Cmd_ArgCount() > 1;
    for (zoneBlock_t *block = mainzone->blocklist.next;; block = block->next) {
      if (listBlocks) {
        Com_Print("block:%p    size:%7i    tag:%3i\n", (void *)block, block->size, block->tag);
      }
      // Tag 0 marks a free block, which is left out of the totals.
      if (block->tag) {
        zoneBytes += block->size;
        zoneBlocks++;
        if (block->tag == MEMTAG_BOTLIB) {
          botlibBytes += block->size;
        } else if (block->tag == MEMTAG_RENDERER) {
          rendererBytes += block->size;
        }
      }
      // The list is circular and ends at its head. Leaving here keeps the checks below from
      // comparing the last block with the head, which is no real block.
      if (block->next == &mainzone->blocklist) {
        break;
      }
      // Blocks lie back to back, so a block's size, header included, must lead exactly to the next
      // one.
      if ((byte *)block + block->size != (byte *)block->next) {
        Com_Print("ERROR: block size does not touch the next block\n");
      }
      if (block->next->prev != block) {
        Com_Print("ERROR: next block doesn't have proper back link\n");
      }
      if (!block->tag && !block->next->tag) {
        Com_Print("ERROR: two consecutive free blocks\n");
      }
    }
  }

  if (smallzone) {
    for (zoneBlock_t *block = smallzone->blocklist.next; block != &smallzone->blocklist;
         block = block->next) {
      if (block->tag) {
        // Kept in its own sum, so the zone total further down doesn't include it.
        smallBytes += block->size;
      }
    }
  }

  PrintBytes("total hunk", s_hunkTotal);
  PrintBytes("total zone", mainzone ? mainzone->size : 0);
  Com_Print("\n");
  PrintEnd("low", &hunk_low);
  Com_Print("\n");
  PrintEnd("high", &hunk_high);
  Com_Print("\n");
  PrintBytes("total hunk in use", hunk_low.permanent + hunk_high.permanent);
  int unused = 0;
  // Counts how far temporary use once reached beyond the present permanent mark: 1500000 against
  // 1000000 adds 500000. If permanent memory has since grown past that peak, the end adds nothing
  // instead of a negative amount.
  if (hunk_low.tempHighwater > hunk_low.permanent) {
    unused += hunk_low.tempHighwater - hunk_low.permanent;
  }
  if (hunk_high.tempHighwater > hunk_high.permanent) {
    unused += hunk_high.tempHighwater - hunk_high.permanent;
  }
  PrintBytes("unused highwater", unused);
  Com_Print("\n");
  Com_Print("%9i bytes (%6.2f MB) in %i zone blocks\n", zoneBytes, zoneBytes / 1048576.0f,
            zoneBlocks);
  Com_Print("        %9i bytes (%6.2f MB) in dynamic botlib\n", botlibBytes,
            botlibBytes / 1048576.0f);
  Com_Print("        %9i bytes (%6.2f MB) in dynamic renderer\n", rendererBytes,
            rendererBytes / 1048576.0f);
  // What remains covers the other nonzero tags, so the botlib, renderer and other lines add up to
  // the zone total.
  int other = zoneBytes - botlibBytes - rendererBytes;
  Com_Print("        %9i bytes (%6.2f MB) in dynamic other\n", other, other / 1048576.0f);
  Com_Print("        %9i bytes (%6.2f MB) in small Zone memory\n", smallBytes,
            smallBytes / 1048576.0f);
}
