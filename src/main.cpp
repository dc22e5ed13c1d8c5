#include "shell/run.hpp"

int main(int argc, char** argv) { return quillmap::shell::run(argc, argv); }
