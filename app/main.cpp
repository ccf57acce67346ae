/*
 * Hands the whole run to ZYLStreamApplication::main() and returns its status.
 */
#include "app/zyl_stream_application.hpp"

int main(int argc, char** argv) { return zyl::app::ZYLStreamApplication::main(argc, argv); }
