// The receiver's entry; the receiver itself comes with its own work.
int main() { return 0; }
