// Shader script text: loading the script files, the name index over them,
// the dynamic shaders, and finding a shader's text by name.
#include "renderer/tr_shader_text.h"

#include <cstring>

#include "core/cvar.h"
#include "core/strings.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_exports.h"
#include "renderer/tr_import.h"
#include "renderer/tr_shader.h"

namespace {

// The whole script text is held on the hunk at once (and read through its
// temporary memory first): scripts beyond this many bytes are left out.
const long SHADER_TEXT_LIMIT = 8L << 20;

// Serves both as a hash bucket and as a collision entry. The position points into shaderText just
// before a shader's name and owns nothing; a null position marks an empty bucket.
struct textIndex_t {
  const char *position;
  textIndex_t *next;
};

// The node and its text are two separate ri.Malloc blocks owned by this list; FreeDynamic releases
// both.
struct dynamicShader_t {
  char *text;
  dynamicShader_t *next;
};

char *shaderText;
// Stays null when r_cacheShaders is off, and R_FindShaderText then scans the text from the start.
textIndex_t *textIndex;  // SHADER_HASH_SIZE buckets
// Allocated at the first hash collision.
textIndex_t *textPool;   // MAX_SHADER_STRING_POINTERS entries
int textPoolUsed;
dynamicShader_t *dynamicShaders;

// Walks the top level of the text, recording where each name starts and skipping the bodies, so
// words inside a body are not indexed. The opening brace has to stand on a later line than the
// name, because the rest of the name's line is skipped.
void BuildTextIndex(void) {
  const int bucketBytes = SHADER_HASH_SIZE * static_cast<int>(sizeof(textIndex_t));
  textIndex = static_cast<textIndex_t *>(ri.HunkAlloc(bucketBytes, 1));
  memset(textIndex, 0, bucketBytes);
  textPool = nullptr;
  textPoolUsed = 0;
  const char *p = shaderText;
  for (;;) {
    // The reader moves p past the token, so the earlier position is kept; MatchName later reads
    // the name again from there.
    const char *before = p;
    const char *token = Com_GetToken(&p, 1);
    if (!token[0]) break;
    if (!strcmp(token, "}")) continue;
    if (!strcmp(token, "{")) {
      // Back up so the skip sees the opening brace.
      p = before;
      Com_SkipBracedBlock(&p);
      if (!p) break;
      continue;
    }
    textIndex_t &bucket = textIndex[R_ShaderNameHash(token)];
    if (!bucket.position) {
      bucket.position = before;
    } else {
      // The first name with a given hash sits in the bucket itself and later ones go directly
      // behind it. Names A, B and C arriving in that order are searched as A, C, B.
      if (!textPool) {
        const int poolBytes = MAX_SHADER_STRING_POINTERS * static_cast<int>(sizeof(textIndex_t));
        // The pool needs no clearing because both fields are written when an entry is handed out.
        textPool = static_cast<textIndex_t *>(ri.HunkAlloc(poolBytes, 1));
      }
      if (textPoolUsed == MAX_SHADER_STRING_POINTERS) {
        R_Error(ERRK_DROP, "MAX_SHADER_STRING_POINTERS exceeded, too many shaders");
      }
      textIndex_t *entry = &textPool[textPoolUsed++];
      entry->position = before;
      entry->next = bucket.next;
      bucket.next = entry;
    }
    Com_SkipRestOfLine(&p);
    if (!p) break;
  }
}

// The text after the name token when the token at p equals name.
const char *MatchName(const char *p, const char *name) {
  const char *token = Com_GetToken(&p, 1);
  // The p test rejects a name after which the reader has no text left.
  if (!Xs_stricmp(token, name) && p) return p;
  return nullptr;
}

}  // namespace

const char *R_ShaderText(void) { return shaderText; }

// Reads all files into temporary buffers first, so that the total size is known, then joins them
// in one hunk block and frees the buffers.
void R_LoadShaderScripts(void) {
  shaderText = nullptr;
  textIndex = nullptr;
  int numFiles = 0;
  char **files = ri.ListFiles("scripts", ".shader", &numFiles);
  if (!files || !numFiles) {
    ri.Printf(PRINT_WARNING, "WARNING: no shader files found\n");
    if (files) ri.FreeFileList(files);
    return;
  }
  if (numFiles > MAX_SHADER_FILES) numFiles = MAX_SHADER_FILES;
  char *buffers[MAX_SHADER_FILES];
  int lengths[MAX_SHADER_FILES];
  int loaded = 0;
  long total = 0;
  for (int i = 0; i < numFiles; i++) {
    char path[MAX_QPATH];
    Com_sprintf(path, sizeof(path), "scripts/%s", files[i]);
    ri.Printf(PRINT_DEVELOPER, "...loading '%s'\n", path);
    // A damaged or oversized script is left out: one bad archive entry must
    // not stop the renderer from starting (a drop error here would meet the
    // same file at every restart).
    const int declared = ri.ReadFile(path, nullptr);
    // The remaining room is compared, not a running sum. With 8000000 bytes already taken, 388608
    // are left, so a file of 400000 is skipped while a smaller one after it can still be loaded.
    if (declared > SHADER_TEXT_LIMIT - total) {
      ri.Printf(PRINT_WARNING, "WARNING: Couldn't load %s: %d bytes is too large\n", path, declared);
      continue;
    }
    void *data = nullptr;
    const int length = ri.ReadFile(path, &data);
    // The length is checked again because the real read reports its own result, which may be a
    // failure.
    if (!data || length < 0 || length > SHADER_TEXT_LIMIT - total) {
      if (data) ri.FreeFile(data);
      ri.Printf(PRINT_WARNING, "WARNING: Couldn't load %s\n", path);
      continue;
    }
    buffers[loaded] = static_cast<char *>(data);
    lengths[loaded++] = length;
    total += length;
  }
  // Each file needs one extra byte for its newline and the whole text one for the closing zero, so
  // the size leaves some slack: three files of 1000 bytes in total get 1007 and use at most 1004.
  shaderText = static_cast<char *>(ri.HunkAlloc(static_cast<int>(total + 2 * loaded + 1), 1));
  char *out = shaderText;
  // Files are joined last to first, so a scan from the start meets the later-listed file's
  // definition of a repeated name first. The newline before each keeps the last token of one file
  // from running into the next.
  for (int i = loaded - 1; i >= 0; i--) {
    *out++ = '\n';
    // A file holding a NUL ends there: the text is one C string.
    const size_t len = strnlen(buffers[i], lengths[i]);
    memcpy(out, buffers[i], len);
    out += len;
    ri.FreeFile(buffers[i]);
  }
  *out = 0;
  ri.FreeFileList(files);
  for (char *p = shaderText; *p; p++) {
    if (*p == '\\') *p = '/';
  }
  // The index stores pointers into the text, so it is built once the text is complete.
  if (r_cacheShaders->integer) BuildTextIndex();
}

// Returns the position just after the name, where the body begins, or null. The pointer leads into
// text held here and must not be freed. Dynamic shaders are searched first and so take precedence
// over the script files.
const char *R_FindShaderText(const char *name) {
  if (!shaderText) return nullptr;
  int node = 0;
  for (dynamicShader_t *d = dynamicShaders; d; d = d->next, node++) {
    if (!d->text || !d->text[0]) {
      ri.Printf(PRINT_WARNING, "WARNING: dynamic shader %s(%d) has no shadertext\n", name, node);
      continue;
    }
    if (const char *text = MatchName(d->text, name)) return text;
  }
  if (textIndex) {
    const textIndex_t &bucket = textIndex[R_ShaderNameHash(name)];
    if (bucket.position) {
      for (const textIndex_t *e = &bucket; e; e = e->next) {
        if (const char *text = MatchName(e->position, name)) return text;
      }
    }
    // The index covers the whole text, so a miss here is final and needs no scan.
    return nullptr;
  }
  const char *p = shaderText;
  for (;;) {
    const char *token = Com_GetToken(&p, 1);
    if (!token[0]) return nullptr;
    if (!Xs_stricmp(token, name)) return p;
    // Skipping the body keeps the scan on shader names, so a word inside a stage cannot match.
    Com_SkipBracedBlock(&p);
    if (!p) return nullptr;
  }
}

namespace {

// First token of a dynamic shader's text.
bool DynamicNameIs(const dynamicShader_t *d, const char *name) {
  if (!d->text) return false;
  const char *p = d->text;
  return !Xs_stricmp(Com_GetToken(&p, 1), name);
}

void FreeDynamic(dynamicShader_t *d) {
  if (d->text) ri.Free(d->text);
  ri.Free(d);
}

}  // namespace

// Two null arguments free the whole list, a name alone removes that shader, and a name with text
// adds one. It returns 1 on success and 0 after a warning.
int RE_LoadDynamicShader(const char *name, const char *text) {
  static const char *const func = "WARNING: RE_LoadDynamicShader";
  if (!name && text) {
    ri.Printf(PRINT_WARNING, "%s called with NULL shadername and non-NULL shadertext:\n%s\n", func,
              text);
    return 0;
  }
  if (!name) {
    while (dynamicShaders) {
      dynamicShader_t *next = dynamicShaders->next;
      FreeDynamic(dynamicShaders);
      dynamicShaders = next;
    }
    return 1;
  }
  if (strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_WARNING, "%s shadername %s exceeds MAX_QPATH\n", func, name);
    return 0;
  }
  // Holding the address of the link lets the first node be removed the same way as any other. A
  // node is identified by the first word of its text, as the name argument itself is not stored.
  for (dynamicShader_t **link = &dynamicShaders; *link; link = &(*link)->next) {
    if (!DynamicNameIs(*link, name)) continue;
    if (text) {
      ri.Printf(PRINT_WARNING, "%s shader %s already exists!\n", func, name);
      return 0;
    }
    dynamicShader_t *gone = *link;
    *link = gone->next;
    FreeDynamic(gone);
    return 1;
  }
  // A removal request whose name was not found also ends up here, since its text is null.
  if (!text || !text[0]) {
    ri.Printf(PRINT_WARNING, "%s new shader %s has NULL shadertext!\n", func, name);
    return 0;
  }
  dynamicShader_t *node = static_cast<dynamicShader_t *>(ri.Malloc(sizeof(dynamicShader_t)));
  if (!node) R_Error(ERRK_FATAL, "Couldn't allocate struct for dynamic shader %s\n", name);
  const size_t len = strlen(text) + 1;
  node->text = static_cast<char *>(ri.Malloc(static_cast<int>(len)));
  if (!node->text) R_Error(ERRK_FATAL, "Couldn't allocate buffer for dynamic shader %s\n", name);
  memcpy(node->text, text, len);
  node->next = nullptr;
  // Appending keeps the list in the order of loading, which is the order R_FindShaderText
  // searches.
  dynamicShader_t **tail = &dynamicShaders;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return 1;
}

// Drops the pointers without freeing anything, so it fits only when the memory behind them has
// already been released as a whole. To free live dynamic shaders, RE_LoadDynamicShader is called
// with two nulls instead.
void R_ForgetZoneShaderData(void) {
  dynamicShaders = nullptr;
  shaderReg.sunShaderName = nullptr;
  memset(shaderReg.backupShaders, 0, sizeof(shaderReg.backupShaders));
  memset(shaderReg.backupHashTable, 0, sizeof(shaderReg.backupHashTable));
  shaderReg.numBackupShaders = 0;
}
