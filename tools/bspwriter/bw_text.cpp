// BSP writer: the text description read by the command-line tool.
#include "tools/bspwriter/bw_local.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The line number is kept because the grammar depends on it: optional arguments belong to a
// directive only while they share its line.
struct bwToken_t {
  std::string text;
  int line;
};

// Quotes are stripped here, so a quoted word and a bare one look the same to the parser. Outside
// quotes a # ends a word even without a space before it: wall#x gives the token wall.
std::vector<bwToken_t> BW_Tokenize(const std::string &text) {
  std::vector<bwToken_t> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      line++, i++;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') i++;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      // An unclosed quote takes the rest of the text. The index then lands one past the size,
      // which still ends the loop.
      if (end == std::string::npos) end = text.size();
      tokens.push_back({text.substr(i + 1, end - i - 1), line});
      i = end + 1;
    } else {
      size_t start = i;
      while (i < text.size() && !strchr(" \t\r\n\"#", text[i])) i++;
      tokens.push_back({text.substr(start, i - start), line});
    }
  }
  return tokens;
}

// A cursor over the tokens. The readers return false on failure, so calls can be chained with &&
// and stop at the first bad token.
struct bwParser_t {
  std::vector<bwToken_t> tokens;
  size_t pos = 0;
  std::string error;

  bool More() const { return pos < tokens.size(); }
  bool SameLine(int line) const { return More() && tokens[pos].line == line; }
  bool Peek(const char *word) const { return More() && tokens[pos].text == word; }
  // Once the tokens are used up this falls back to the last one's line, so an error about a
  // missing argument still names a place; an empty description gives 0.
  int Line() const { return More() ? tokens[pos].line : (tokens.empty() ? 0 : tokens.back().line); }

  // Returns false in every case so that callers can return or assign its result directly. Only the
  // first message is kept, since later ones would merely follow from it.
  bool Fail(const std::string &msg) {
    if (error.empty()) error = "line " + std::to_string(Line()) + ": " + msg;
    return false;
  }
  bool Word(std::string &out) {
    if (!More()) return Fail("unexpected end of description");
    out = tokens[pos++].text;
    return true;
  }
  bool Number(double &out) {
    std::string w;
    if (!Word(w)) return false;
    char *end = nullptr;
    out = strtod(w.c_str(), &end);
    // The whole token must be consumed: 12x fails because the scan stops at x, and an empty quoted
    // token fails because the scan never moves.
    if (end == w.c_str() || *end) return Fail("expected a number, got '" + w + "'");
    return true;
  }
  bool Integer(int64_t &out) {
    std::string w;
    if (!Word(w)) return false;
    char *end = nullptr;
    // Base 0 lets the prefix choose the radix, so flags can be written in hex: 0x10 reads as 16,
    // and 010 reads as octal 8.
    out = strtoll(w.c_str(), &end, 0);
    if (end == w.c_str() || *end) return Fail("expected an integer, got '" + w + "'");
    return true;
  }
  bool Int(int &out) {
    int64_t v;
    if (!Integer(v)) return false;
    out = (int)v;
    return true;
  }
  bool Vec(bwVec3_t &v) { return Number(v.x) && Number(v.y) && Number(v.z); }
};

}  // namespace

// Each pass of the loop reads one directive. Most required arguments are read without checking the
// line, while optional ones stop at its end. The map is filled along the way, so after a failure
// it still holds what came before the error.
bool BW_ParseDescription(const std::string &text, bwMap_t &map,
                         std::vector<bwCorruption_t> &corruptions, std::string &error) {
  bwParser_t p;
  p.tokens = BW_Tokenize(text);
  std::map<std::string, int> shaders;
  // Looks only at names read so far, so a shader must be declared above its first use.
  auto shaderRef = [&](int &out) {
    std::string name;
    if (!p.Word(name)) return false;
    auto it = shaders.find(name);
    if (it == shaders.end()) return p.Fail("undeclared shader '" + name + "'");
    out = it->second;
    return true;
  };
  auto keyValues = [&](int line, bwEntity_t &e) {
    while (p.SameLine(line)) {
      std::string k, v;
      if (!p.Word(k)) return false;
      // Without this check a key at the end of a line would swallow the next directive as its
      // value.
      if (!p.SameLine(line)) return p.Fail("key '" + k + "' without a value");
      if (!p.Word(v)) return false;
      e.keys.push_back({k, v});
    }
    return true;
  };

  bool ok = true;
  while (ok && p.More()) {
    // Taken before the command is consumed, because afterwards the cursor may already be on
    // another line.
    int line = p.tokens[p.pos].line;
    std::string cmd;
    p.Word(cmd);
    if (cmd == "shader") {
      std::string name;
      int64_t flags = 0, contents = 0;
      ok = p.Word(name) && p.Integer(flags) && p.Integer(contents);
      // Declaring a name again redirects later references to the new number; earlier uses keep the
      // old one.
      if (ok) shaders[name] = BW_AddShader(map, name.c_str(), (int)flags, (int)contents);
    } else if (cmd == "box" || cmd == "brush") {
      int shader = 0;
      bwVec3_t mins, maxs;
      ok = shaderRef(shader) && p.Vec(mins) && p.Vec(maxs);
      std::vector<bwPlane_t> extra;
      int model = 0;
      bool faces = true;
      // Options may come in any order, and plane may repeat, each one adding another side.
      while (ok && p.SameLine(line)) {
        if (p.Peek("model")) {
          p.pos++;
          ok = p.Int(model);
        } else if (p.Peek("nofaces")) {
          p.pos++;
          faces = false;
        } else if (cmd == "brush" && p.Peek("plane")) {
          p.pos++;
          bwPlane_t pl;
          ok = p.Vec(pl.normal) && p.Number(pl.dist);
          // Only the normal is rescaled, so the distance counts along the unit normal: plane 0 0 2
          // 64 lies at z = 64, not 32.
          pl.normal = BW_Normalize(pl.normal);
          extra.push_back(pl);
        } else {
          ok = p.Fail("unexpected '" + p.tokens[p.pos].text + "'");
        }
      }
      if (ok && (model < 0 || model >= 1024)) ok = p.Fail("bad model number");
      if (ok) {
        int b = BW_AddBrush(map, mins, maxs, extra, shader, model);
        map.brushes[b].faces = faces;
      }
    } else if (cmd == "patch") {
      int shader = 0, w = 0, h = 0, model = 0;
      ok = shaderRef(shader) && p.Int(w) && p.Int(h);
      if (ok && p.Peek("model")) {
        p.pos++;
        ok = p.Int(model);
      }
      // The single limits are tested first, so the product is at most 1024 * 1024 and cannot
      // overflow. 256 x 256 passes, 512 x 256 does not.
      if (ok && (w < 1 || h < 1 || w > 1024 || h > 1024 || w * h > 65536))
        ok = p.Fail("bad patch size");
      if (ok && (model < 0 || model >= 1024)) ok = p.Fail("bad model number");
      // Sized only after the checks; on failure it is empty and the loop below reads nothing.
      std::vector<bwVec3_t> pts(ok ? (size_t)(w * h) : 0);
      for (auto &pt : pts)
        if (ok) ok = p.Vec(pt);
      if (ok) BW_AddPatch(map, w, h, pts, shader, model);
    } else if (cmd == "region") {
      bwVec3_t mins, maxs;
      int cluster = 0, area = 0;
      ok = p.Vec(mins) && p.Vec(maxs) && p.Int(cluster) && p.Int(area);
      if (ok && (cluster < 0 || area < 0 || cluster > 65535 || area > 65535))
        ok = p.Fail("bad cluster or area");
      if (ok) BW_AddRegion(map, mins, maxs, cluster, area);
    } else if (cmd == "worldspawn") {
      // Pairs go straight into the map, so several worldspawn lines add up.
      ok = keyValues(line, map.worldspawn);
    } else if (cmd == "entity") {
      bwEntity_t e;
      ok = keyValues(line, e);
      if (ok) map.entities.push_back(e);
    } else if (cmd == "vis") {
      std::string mode;
      ok = p.Word(mode);
      if (ok && mode == "none") map.vis = BW_VIS_NONE;
      else if (ok && mode == "full") map.vis = BW_VIS_FULL;
      else if (ok && mode == "rows") map.vis = BW_VIS_ROWS;
      else if (ok) ok = p.Fail("vis must be none, full or rows");
    } else if (cmd == "visrow") {
      int c = 0;
      ok = p.Int(c);
      if (ok && (c < 0 || c > 65535)) ok = p.Fail("bad cluster");
      // Growing to c + 1 leaves empty rows for skipped clusters: visrow 3 on an empty list creates
      // rows 0 to 3. A second line for the same cluster appends to its row.
      if (ok && (int)map.visRows.size() <= c) map.visRows.resize(c + 1);
      while (ok && p.SameLine(line)) {
        int v = 0;
        ok = p.Int(v);
        if (ok) map.visRows[c].push_back(v);
      }
    } else if (cmd == "lightmaps") {
      int on = 0;
      ok = p.Int(on);
      map.lightmaps = on != 0;
    } else if (cmd == "fog") {
      int shader = 0;
      bwVec3_t mins, maxs;
      ok = shaderRef(shader) && p.Vec(mins) && p.Vec(maxs);
      if (ok) {
        bwFog_t fog;
        fog.shader = map.shaders[shader].shader;
        fog.brush = BW_AddBox(map, mins, maxs, shader);  // drawn unless its shader is nodraw
        map.fogs.push_back(fog);
      }
    } else if (cmd == "lightgrid") {
      int on = 0;
      ok = p.Int(on);
      map.lightGrid = on != 0;
    } else if (cmd == "corrupt") {
      std::string what;
      bwCorruption_t c;
      c.kind = bwCorruption_t::VERSION;
      ok = p.Word(what);
      int lump = 0;
      if (ok && what == "version") {
        ok = p.Integer(c.a);
      } else if (ok && (what == "lumplen" || what == "lumpofs" || what == "truncate" || what == "int")) {
        ok = p.Int(lump) && p.Integer(c.a);
        if (ok && what == "int") ok = p.Integer(c.b);
        // Checked here because the functions that apply corruptions index by this number without
        // testing it.
        if (ok && (lump < 0 || lump >= HEADER_LUMPS)) ok = p.Fail("bad lump number");
        c.lump = lump;
        c.kind = what == "lumplen"  ? bwCorruption_t::LUMP_LENGTH
                 : what == "lumpofs" ? bwCorruption_t::LUMP_OFFSET
                 : what == "truncate" ? bwCorruption_t::LUMP_TRUNCATE
                                      : bwCorruption_t::LUMP_INT;
      } else if (ok) {
        ok = p.Fail("unknown corruption '" + what + "'");
      }
      if (ok) corruptions.push_back(c);
    } else {
      ok = p.Fail("unknown directive '" + cmd + "'");
    }
  }
  error = p.error;
  return ok;
}

// Works on the lumps before they are serialized. Length and offset changes are passed over, since
// those values exist only in the file header and are handled by BW_ApplyFileCorruptions.
void BW_ApplyLumpCorruptions(bwLumps_t &lumps, const std::vector<bwCorruption_t> &list) {
  for (auto &c : list) {
    if (c.kind == bwCorruption_t::LUMP_INT) {
      BW_SetLumpInt(lumps, c.lump, (int)c.a, (int32_t)c.b);
    } else if (c.kind == bwCorruption_t::LUMP_TRUNCATE) {
      // Can only shorten: on a 100-byte lump, 40 keeps the first 40 bytes, while 200 or a negative
      // value changes nothing.
      if (c.a >= 0 && (size_t)c.a < lumps.lump[c.lump].size()) lumps.lump[c.lump].resize((size_t)c.a);
    } else if (c.kind == bwCorruption_t::VERSION) {
      lumps.version = (int)c.a;
    }
  }
}

// Each change passes the entry's other field as it currently stands, so a length and an offset
// change to the same lump combine. The header pointer looks into the vector's storage, so the file
// must not be resized inside the loop.
void BW_ApplyFileCorruptions(std::vector<uint8_t> &file, const std::vector<bwCorruption_t> &list) {
  if (file.size() < sizeof(bspHeader_t)) return;
  bspHeader_t *h = reinterpret_cast<bspHeader_t *>(file.data());
  for (auto &c : list) {
    if (c.kind == bwCorruption_t::LUMP_LENGTH)
      BW_SetLumpEntry(file, c.lump, h->lumps[c.lump].fileofs, (int32_t)c.a);
    else if (c.kind == bwCorruption_t::LUMP_OFFSET)
      BW_SetLumpEntry(file, c.lump, (int32_t)c.a, h->lumps[c.lump].filelen);
  }
}

bool BW_ReadDescription(const char *path, bwMap_t &map, std::vector<bwCorruption_t> &corruptions,
                        std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read ") + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return BW_ParseDescription(text.str(), map, corruptions, error);
}
