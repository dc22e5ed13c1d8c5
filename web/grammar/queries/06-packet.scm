; Packet
[
  (packet_range_operator)
  (packet_width_operator)
] @operator
(packet_label_delimiter) @punctuation.delimiter
(packet_integer) @number

