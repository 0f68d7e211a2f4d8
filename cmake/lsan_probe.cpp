// Ends with 0 when leak checking can run at exit in this environment.
int main() { return 0; }
