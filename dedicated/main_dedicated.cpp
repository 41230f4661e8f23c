// Program entry of the dedicated server.
int main(int, char **) { return 0; }
