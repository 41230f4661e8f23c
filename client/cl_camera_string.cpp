// zkString: a text value whose record is shared until one owner writes.
#include "client/cl_camera.h"

#include <cstring>

// Keeps text in a record that copies share, so copying only raises a count. extraOwners counts the
// owners beyond the first: at 0 the holder is alone, and Release frees the record. Detach and
// Reserve give a shared holder its own record before it writes.
zkString::zkString() : data(nullptr) {}

zkString::zkString(const char *text) : data(nullptr) { Assign(text); }

zkString::zkString(const zkString &other) : data(other.data) {
  if (data) data->extraOwners++;
}

zkString::~zkString() { Release(); }

zkString &zkString::operator=(const zkString &other) {
  // Also covers self-assignment, where Release could free the record about to be taken.
  if (other.data == data) return *this;
  Release();
  data = other.data;
  if (data) data->extraOwners++;
  return *this;
}

void zkString::Release() {
  if (!data) return;
  if (data->extraOwners > 0) {
    data->extraOwners--;
  } else {
    delete[] data->buffer;
    delete data;
  }
  data = nullptr;
}

void zkString::Detach() {
  if (!data || data->extraOwners == 0) return;
  stringData_t *own = new stringData_t{data->length, 0, new char[data->allocated], data->allocated};
  memcpy(own->buffer, data->buffer, (size_t)data->length + 1);
  data->extraOwners--;
  data = own;
}

void zkString::Reserve(int size) {
  if (size < 1) size = 1;
  if (data && data->allocated >= size) {
    Detach();
    return;
  }
  // Rounds up to a multiple of 20, so 21 becomes 40; an empty string takes a single byte.
  const int allocated = size == 1 ? 1 : (size + 19) / 20 * 20;
  stringData_t *grown = new stringData_t{0, 0, new char[allocated], allocated};
  grown->buffer[0] = 0;
  if (data) {
    grown->length = data->length;
    memcpy(grown->buffer, data->buffer, (size_t)data->length + 1);
    Release();
  }
  data = grown;
}

void zkString::Assign(const char *text) {
  if (!text) text = "";
  // The text may lie inside our own buffer: copy it out first.
  const int length = (int)strlen(text);
  char *copy = new char[length + 1];
  memcpy(copy, text, (size_t)length + 1);
  Release();
  // Release left no record, so this makes a new one.
  Reserve(length + 1);
  memcpy(data->buffer, copy, (size_t)length + 1);
  data->length = length;
  delete[] copy;
}
