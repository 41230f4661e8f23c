// Compiling, linking and reloading the GLSL programs.
#include <glad/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/tr_glsl.h"
#include "renderer/tr_import.h"

// Builds programs in the order compile vertex, compile fragment, link, look up locations, and
// tears everything down again if a step fails. The base class owns the three GL names and treats 0
// as "none", which lets Unload run repeatedly. The derived class wraps Reload and Unload so that
// its locations never outlast the program they came from. TryReload tests the sources on a
// throwaway object and leaves the current program usable.
OglTessProgram *tessProgram;

// Deletes the names directly, since a virtual Unload would no longer reach a derived class here.
// Names already zeroed by an earlier Unload are skipped.
OglProgram::~OglProgram() {
  if (vertexShader) glDeleteShader(vertexShader);
  if (fragmentShader) glDeleteShader(fragmentShader);
  if (program) glDeleteProgram(program);
}

void OglProgram::Unload() {
  if (vertexShader) glDeleteShader(vertexShader);
  if (fragmentShader) glDeleteShader(fragmentShader);
  if (program) glDeleteProgram(program);
  vertexShader = fragmentShader = program = 0;
}

// Leaves *shader at 0 on failure. A missing or empty source fails without a message from here.
bool OglProgram::CompileStage(bool vertex, uint32_t *shader) {
  const char *stageName = vertex ? "vertex" : "fragment";
  std::string fileName;
  void *fileBuffer = nullptr;
  const char *source = nullptr;
  int length = 0;
  if (mode == MODE_FILES) {
    fileName = namePart1 + namePart2 + (vertex ? "_vs.txt" : "_fs.txt");
    length = ri.ReadFile(fileName.c_str(), &fileBuffer);
    source = static_cast<const char *>(fileBuffer);
  } else {
    source = vertex ? vertexText : fragmentText;
    length = source ? static_cast<int>(strlen(source)) : 0;
  }
  bool compiled = false;
  if (source && length > 0) {
    *shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // The explicit length means that a file buffer needs no terminating zero.
    const GLint len = length;
    glShaderSource(*shader, 1, &source, &len);
    glCompileShader(*shader);
    GLint status = 0, logLength = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    // One spare zeroed byte keeps the log a valid string; with no log, written stays 0 and the
    // text is empty.
    std::vector<char> log(logLength > 0 ? logLength + 1 : 1, 0);
    GLsizei written = 0;
    if (logLength > 0) glGetShaderInfoLog(*shader, logLength, &written, log.data());
    log[written] = 0;
    compiled = status != 0;
    // Drivers may give warnings for a shader that compiled, so a non-empty log is printed on
    // success too.
    if (compiled) {
      if (log[0]) {
        if (mode == MODE_FILES) {
          ri.Printf(PRINT_ALL, "Compilation log of \"%s\":\n%s\n", fileName.c_str(), log.data());
        } else {
          ri.Printf(PRINT_ALL, "Compilation log of \"%s\" shader:\n%s\n", stageName, log.data());
        }
      }
    } else if (mode == MODE_FILES) {
      ri.Printf(PRINT_ALL, "Failed to compile a shader \"%s\":\n%s\n", fileName.c_str(), log.data());
    } else {
      ri.Printf(PRINT_ALL, "Failed to compile a \"%s\" shader:\n%s\n", stageName, log.data());
    }
    if (!compiled) {
      glDeleteShader(*shader);
      *shader = 0;
    }
  }
  // glShaderSource has copied the text by now, so the buffer can go on success and failure alike.
  if (fileBuffer) ri.FreeFile(fileBuffer);
  return compiled;
}

// The old program is gone before the new one is built, so a failure leaves none at all. Use
// TryReload first to keep a working program through a bad edit.
bool OglProgram::Reload() {
  Unload();
  if (mode == MODE_FILES) {
    ri.Printf(PRINT_ALL, "\"%s\"\n", (namePart1 + namePart2).c_str());
  } else if (mode != MODE_MEMORY) {
    return false;
  }
  // A failed vertex stage skips the fragment stage, so only the first error is reported.
  if (CompileStage(true, &vertexShader) && CompileStage(false, &fragmentShader)) {
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = 0, logLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<char> log(logLength > 0 ? logLength + 1 : 1, 0);
    GLsizei written = 0;
    if (logLength > 0) glGetProgramInfoLog(program, logLength, &written, log.data());
    log[written] = 0;
    if (status) {
      if (log[0]) ri.Printf(PRINT_ALL, "Linkage log:\n%s\n", log.data());
      return true;
    }
    ri.Printf(PRINT_ALL, "Failed to link:\n%s\n", log.data());
  }
  // Reached by compile and link failures; frees whichever stage or program was already created.
  Unload();
  return false;
}

// Only answers whether the sources build now: the fresh object is deleted either way and this one
// keeps its names and locations.
bool OglProgram::TryReload() {
  OglProgram *fresh = nullptr;
  if (mode == MODE_FILES) {
    fresh = CreateNewFromFiles(namePart1.c_str(), namePart2.c_str());
  } else if (mode == MODE_MEMORY) {
    fresh = CreateNewFromMemory(vertexText, fragmentText);
  }
  if (!fresh) return false;
  const bool ok = fresh->Reload();
  delete fresh;
  return ok;
}

// Must match the enum order and the identifiers in the shader sources; array elements are looked
// up by their indexed name.
const char *const OglTessProgram::locationNames[LOCATION_COUNT] = {
    "pos_vec4",         "col_vec4",        "tc0_vec2",         "tc1_vec2",
    "projection_mat4",  "model_view_mat4", "use_alpha_test",   "alpha_test_func",
    "alpha_test_ref",   "tex_env_mode[0]", "tex_env_mode[1]",  "use_multitexturing",
    "tex_2d[0]",        "tex_2d[1]",       "primary_color",    "use_fog",
    "fog_mode",         "fog_dist_mode",   "fog_hint",         "fog_color",
    "fog_density",      "fog_start",       "fog_end",
};

OglTessProgram::OglTessProgram(const char *vertex, const char *fragment) {
  mode = MODE_MEMORY;
  vertexText = vertex;
  fragmentText = fragment;
  ResetLocations();
}

// Unload zeroes the GL names, so the base destructor that follows deletes nothing twice.
OglTessProgram::~OglTessProgram() {
  ResetLocations();
  Unload();
}

void OglTessProgram::ResetLocations() {
  for (int32_t &location : locations) location = -1;
}

OglProgram *OglTessProgram::CreateNewFromMemory(const char *vertex, const char *fragment) {
  return new OglTessProgram(vertex, fragment);
}

OglProgram *OglTessProgram::CreateNewFromFiles(const char *part1, const char *part2) {
  OglTessProgram *fresh = new OglTessProgram();
  fresh->mode = MODE_FILES;
  fresh->namePart1 = part1;
  fresh->namePart2 = part2;
  return fresh;
}

void OglTessProgram::Unload() {
  ResetLocations();
  OglProgram::Unload();
}

// The base Reload calls the virtual Unload, so locations are -1 until linking succeeds; they are
// filled only then because linking assigns them.
bool OglTessProgram::Reload() {
  ResetLocations();
  Unload();
  if (!OglProgram::Reload()) return false;
  for (int i = 0; i < LOCATION_COUNT; i++) {
    locations[i] = i <= A_TC1 ? glGetAttribLocation(program, locationNames[i])
                              : glGetUniformLocation(program, locationNames[i]);
  }
  // These constants apply when a draw supplies no array for the attribute. White leaves
  // primary_color unchanged in the shader's product. The -1 test is needed because, unlike uniform
  // uploads, glVertexAttrib does not ignore that location.
  if (locations[A_COL] != -1) glVertexAttrib4f(locations[A_COL], 1, 1, 1, 1);
  if (locations[A_TC0] != -1) glVertexAttrib2f(locations[A_TC0], 0, 0);
  if (locations[A_TC1] != -1) glVertexAttrib2f(locations[A_TC1], 0, 0);
  return true;
}
