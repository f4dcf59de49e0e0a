"""The simulator of KOVA MS's sender and receiver: it plays their side of the file exchange."""
